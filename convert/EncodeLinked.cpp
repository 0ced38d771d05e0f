/*
 * This EncodeFunctions always returns the linked table and never fills Why.
 */
#include "EncodeFunctions.h"

const TEncodeFunctions *EncodeFunctions(QString *)
{
    return &LinkedEncodeFunctions();
}
