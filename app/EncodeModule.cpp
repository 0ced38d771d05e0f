// The encoders' module: LAME, libFLAC, libopusenc and TagLib behind one exported entry.
#include "EncodeFunctions.h"

extern "C" __attribute__((visibility("default"))) const TEncodeFunctions *palvex_encode_functions()
{
    return &LinkedEncodeFunctions();
}
