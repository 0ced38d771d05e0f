#include "kFindFileMatching.h"

#include "CodePage.h"
#include "FileNames.h"
#include "FileTimes.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PALVEX_X86 1
#endif

quint8 ByteExactMap[256];
quint8 ByteLowerMap[256];
bool ByteDelimiter[256];
quint16 WideExactMap[65536];
quint16 WideLowerMap[65536];
bool WideDelimiter[65536];

namespace
{

// (lower case, unit) for every unit that lower-cases to another unit, sorted: the other cases of a letter.
std::vector<std::pair<quint16, quint16>> WideFoldPairs;

void BuildByteTables()
{
    for (int b = 0; b < 256; ++b) {
        const QChar c = Cp1252ToUnicode(uchar(b));
        ByteExactMap[b] = quint8(b);
        ByteDelimiter[b] = !c.isLetterOrNumber();
        // A lower case that the code page lacks leaves the byte as it is.
        const QChar lower = c.toLower();
        const QByteArray encoded = UnicodeToCp1252(QStringView(&lower, 1));
        ByteLowerMap[b] = lower == c || encoded == "?" ? quint8(b) : quint8(encoded[0]);
    }
}

void BuildWideTables()
{
    std::vector<std::pair<quint16, quint16>> pairs;
    for (unsigned u = 0; u < 65536; ++u) {
        const QChar unit = QChar(char16_t(u));
        WideExactMap[u] = quint16(u);
        WideDelimiter[u] = !unit.isLetterOrNumber();
        WideLowerMap[u] = unit.isSurrogate() ? quint16(u) : quint16(unit.toLower().unicode());
        if (WideLowerMap[u] != u)
            pairs.emplace_back(WideLowerMap[u], quint16(u));
    }
    std::sort(pairs.begin(), pairs.end());
    WideFoldPairs = std::move(pairs);
}

struct ByteTablesAtStartUp {
    ByteTablesAtStartUp() { BuildByteTables(); }
} byteTablesAtStartUp;

} // namespace

void BuildCharTables()
{
    // Half a megabyte, over a millisecond of start-up: a process that never matches a mask nor scans a
    // Unicode file (a scan of single-byte files) never fills them.
    static const bool built = (BuildWideTables(), true);
    (void)built;
}

// ---------------------------------------------------------------------------------------------------------
// Filter masks

bool TextMatchesMask(const QChar *Text, const QChar *Mask)
{
    BuildCharTables();
    // Greedy, returning to the last "*" on a mismatch: the answer of the recursive definition in
    // O(text x mask) at worst, never exponential. "?" right after a "*" adds nothing; at the end of the text
    // what is left of the mask must be only "*" and "?".
    const char16_t *t = reinterpret_cast<const char16_t *>(Text);
    const char16_t *m = reinterpret_cast<const char16_t *>(Mask);
    const char16_t *starM = nullptr, *starT = nullptr;
    while (*t) {
        if (*m == u'*') {
            while (*m == u'*' || *m == u'?')
                ++m;
            if (!*m)
                return true;
            starM = m;
            starT = t;
        } else if (*m && (*m == u'?' || WideLowerMap[*m] == WideLowerMap[*t])) {
            ++t, ++m;
        } else if (starM) {
            m = starM;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (*m == u'*' || *m == u'?')
        ++m;
    return !*m;
}

bool TextMatchesMask(const QString &Text, const QString &Mask)
{
    return TextMatchesMask(Text.constData(), Mask.constData());
}

void MakePhraseVariants(const QString &Phrase, TStringVariants &Variants)
{
    Variants.Ansi = UnicodeToCp1252(Phrase);
    Variants.Unicode = Phrase;
    Variants.Utf8 = Phrase.toUtf8();
}

// ---------------------------------------------------------------------------------------------------------
// File stream

TFileReadStream::TFileReadStream(const QString &FileName)
{
    const QByteArray path = EncodeFileName(FileName);
    // Non-blocking so that a fifo cannot hang the search; only regular files have content to scan.
    fFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fFd < 0)
        throw EContentScanError(std::strerror(errno));
    struct stat st;
    if (::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fFd);
        fFd = -1;
        throw EContentScanError("not a regular file");
    }
    fSize = qint64(st.st_size);
}

TFileReadStream::~TFileReadStream()
{
    if (fFd >= 0)
        ::close(fFd);
}

qint64 TFileReadStream::Read(void *Buffer, qint64 Count)
{
    if (fPos < fHeadLength) {
        const qint64 n = std::min(Count, fHeadLength - fPos);
        std::memcpy(Buffer, fHead.get() + fPos, size_t(n));
        fPos += n;
        return n;
    }
    if (fEnded && fPos >= fSize)
        return 0;
    for (;;) {
        // Positioned reads: the kernel need not lock a shared file position for each block.
        const ssize_t n = ::pread(fFd, Buffer, size_t(Count), off_t(fPos));
        if (n >= 0) {
            fPos += n;
            fEnded = n < Count && fPos >= fSize;
            return n;
        }
        if (errno != EINTR)
            throw EContentScanError(std::strerror(errno));
    }
}

void TFileReadStream::Seek(qint64 Delta)
{
    if (fPos + Delta < 0)
        throw EContentScanError(std::strerror(EINVAL));
    fPos += Delta;
}

qint64 TFileReadStream::Peek(const unsigned char *&Data, qint64 Count)
{
    if (!fHead) {
        fHead = std::make_unique_for_overwrite<unsigned char[]>(size_t(std::max<qint64>(Count, 1)));
        for (;;) {
            const ssize_t n = ::pread(fFd, fHead.get(), size_t(Count), 0);
            if (n >= 0) {
                fHeadLength = n;
                fEnded = n < Count && n >= fSize;
                break;
            }
            if (errno != EINTR)
                throw EContentScanError(std::strerror(errno));
        }
    }
    Data = fHead.get();
    return std::min(Count, fHeadLength);
}

void TFileReadStream::AdviseSequential()
{
    ::posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// ---------------------------------------------------------------------------------------------------------
// Content scanners

namespace
{

constexpr qint64 ReadSize = 61440;
constexpr qint64 LargeReadSize = 262144;
constexpr size_t Slack = 512; // bytes of room for vector loads past the data
constexpr size_t Align = 64; // reads land on a cache-line boundary, where the kernel copies fastest

// The widest candidate finder the processor has: 3 = 64-byte vectors, 2 = 32-byte, 1 = 16-byte, 0 = none.
int BestVectorLevel()
{
#if PALVEX_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw"))
        return 3;
    if (__builtin_cpu_supports("avx2"))
        return 2;
    return 1;
#else
    return 0;
#endif
}

const int MaxVectorLevel = BestVectorLevel();
std::atomic<int> ScanVectorLevel { 3 }; // for tests: a lower level than the processor's best

// How common each byte is in the files people search (French and English text as single bytes, UTF-8 and
// UTF-16, source code, binaries): a fixed estimate in which only the order counts, higher = more common.
constexpr std::array<quint8, 256> MakeByteCommonness()
{
    std::array<quint8, 256> r {};
    for (int b = 0; b < 256; ++b)
        r[size_t(b)] = b < 0x20 ? 8 : b < 0x80 ? 40 : b < 0xC0 ? 90 : b < 0xF5 ? 70 : 30;
    r[0x00] = 200; // binaries, and every other byte of UTF-16 text in Latin scripts
    r[0xFF] = 120;
    r[0xC3] = r[0xE2] = 110; // UTF-8 lead bytes of accented Latin letters and of typographic punctuation
    r[0xE9] = 150; // é in the single-byte code page
    r[0xE0] = r[0xE8] = 100; // à, è
    // Printable ASCII, most common first: letters in the order of French and English prose together.
    const char *order = " esatinrolud\ncmphfgv.b,ywq0k_-1x'()=\";/:2jTSACIELR<>NODMP3z4F5BH9U86{}7GW*#\tV[]"
                        "KJ&@+!|$YQ?%XZ~^`\\\r";
    int c = 250;
    for (const char *p = order; *p; ++p, c -= 2)
        r[quint8(*p)] = quint8(c);
    return r;
}
constexpr std::array<quint8, 256> ByteCommonness = MakeByteCommonness();

int UnitCommonness(quint16 u)
{
    return u < 256 ? ByteCommonness[u] : 60; // one unit of another script: as rare as a capital letter
}

// The units that a unit of the mapped phrase stands for: every u whose map entry equals it. At most four
// are kept; more (never seen in practice) returns 5.
template <typename Unit> int UnitClass(Unit Target, bool Exact, Unit Out[4]);

template <> int UnitClass<quint8>(quint8 Target, bool Exact, quint8 Out[4])
{
    if (Exact) {
        Out[0] = Target;
        return 1;
    }
    int n = 0;
    for (int b = 0; b < 256; ++b)
        if (ByteLowerMap[b] == Target) {
            if (n == 4)
                return 5;
            Out[n++] = quint8(b);
        }
    return n;
}

template <> int UnitClass<quint16>(quint16 Target, bool Exact, quint16 Out[4])
{
    int n = 0;
    if (Exact || WideLowerMap[Target] == Target)
        Out[n++] = Target;
    if (Exact)
        return n;
    auto it
        = std::lower_bound(WideFoldPairs.begin(), WideFoldPairs.end(), std::make_pair(Target, quint16(0)));
    for (; it != WideFoldPairs.end() && it->first == Target; ++it) {
        if (n == 4)
            return 5;
        Out[n++] = it->second;
    }
    return n;
}

// Finds the starts p in [From, To) where the phrase occurs through the map and Accept(p) agrees, in order.
// Candidates are the starts where two units of the phrase are both in place, found with vector compares
// against all cases of each. The two are the phrase's rarest units by a fixed table of how common each
// byte is, not its first: on text where the first unit is everywhere, candidates stay few.
template <typename Unit> class TPhraseFinder
{
public:
    TPhraseFinder(const Unit *Phrase, size_t Count, bool Exact)
        : fCount(Count)
        , fExact(Exact)
        , fMap(nullptr)
    {
        if constexpr (sizeof(Unit) == 1)
            fMap = Exact ? ByteExactMap : ByteLowerMap;
        else
            fMap = Exact ? WideExactMap : WideLowerMap;
        fPhrase.resize(Count);
        for (size_t k = 0; k < Count; ++k)
            fPhrase[k] = fMap[Phrase[k]];
        // How common each position's class is; a class too large for the vector finders counts as the most
        // common so that it is chosen last.
        std::vector<int> common(Count);
        if constexpr (sizeof(Unit) == 1) {
            int classCommon[256] = {}, classSize[256] = {};
            for (int b = 0; b < 256; ++b) {
                classCommon[fMap[b]] = std::max(classCommon[fMap[b]], int(ByteCommonness[size_t(b)]));
                ++classSize[fMap[b]];
            }
            for (size_t k = 0; k < Count; ++k)
                common[k] = classSize[fPhrase[k]] > 4 ? 1000 : classCommon[fPhrase[k]];
        } else {
            for (size_t k = 0; k < Count; ++k) {
                Unit members[4];
                const int n = UnitClass<Unit>(fPhrase[k], Exact, members);
                common[k] = n > 4 ? 1000 : 0;
                for (int i = 0; i < std::min(n, 4); ++i)
                    common[k] = std::max(common[k], UnitCommonness(members[i]));
            }
        }
        // The rarest unit; then the rarest of the others, preferring one that differs from it.
        for (size_t k = 1; k < Count; ++k)
            if (common[k] < common[fAt[0]])
                fAt[0] = k;
        fAt[1] = fAt[0];
        auto key = [&](size_t k) { return std::make_pair(fPhrase[k] == fPhrase[fAt[0]], common[k]); };
        for (size_t k = 0; k < Count; ++k)
            if (k != fAt[0] && (fAt[1] == fAt[0] || key(k) < key(fAt[1])))
                fAt[1] = k;
        for (int j = 0; j < 2; ++j) {
            fN[j] = UnitClass<Unit>(fPhrase[fAt[j]], Exact, fClass[j]);
            for (int i = std::max(fN[j], 1); i < 4; ++i)
                fClass[j][i] = fN[j] ? fClass[j][0] : Unit(0);
        }
    }

    template <typename Accept> bool Find(const Unit *Buf, size_t From, size_t To, Accept &&accept) const
    {
        if (fN[0] == 0 || fN[1] == 0)
            return false; // no unit can match one of the phrase's units
#if PALVEX_X86
        const int level = std::min(int(ScanVectorLevel), MaxVectorLevel);
        if (fN[0] <= 4 && fN[1] <= 4 && level > 0) {
            // Class sizes fixed at compile time (a smaller class repeats its first unit): the tests run on
            // every unit.
            const int most = std::max(fN[0], fN[1]);
            const int n = most > 2 ? 4 : most;
            if (level == 3)
                return n == 1 ? FindAvx512<1>(Buf, From, To, accept)
                    : n == 2  ? FindAvx512<2>(Buf, From, To, accept)
                              : FindAvx512<4>(Buf, From, To, accept);
            if (level == 2)
                return n == 1 ? FindAvx2<1>(Buf, From, To, accept)
                    : n == 2  ? FindAvx2<2>(Buf, From, To, accept)
                              : FindAvx2<4>(Buf, From, To, accept);
            return FindSse2(Buf, From, To, accept);
        }
#endif
        return FindPlain(Buf, From, To, accept);
    }

private:
    bool Verify(const Unit *At) const
    {
        if (fExact)
            return std::memcmp(At, fPhrase.data(), fCount * sizeof(Unit)) == 0;
        for (size_t k = 0; k < fCount; ++k)
            if (fMap[At[k]] != fPhrase[k])
                return false;
        return true;
    }

    template <typename Accept> bool FindPlain(const Unit *Buf, size_t From, size_t To, Accept &accept) const
    {
        const Unit *rare = Buf + fAt[0];
        const Unit target = fPhrase[fAt[0]];
        for (size_t p = From; p < To; ++p)
            if (fMap[rare[p]] == target && Verify(Buf + p) && accept(p))
                return true;
        return false;
    }

    // Offers the starts i + b for the set bits b of Mask (Bits bits per unit), in order.
    template <typename Accept>
    bool Offer(const Unit *Buf, size_t I, quint64 Bits, size_t PerUnit, Accept &accept) const
    {
        while (Bits) {
            const unsigned bit = unsigned(__builtin_ctzll(Bits));
            const size_t p = I + bit / PerUnit;
            if (Verify(Buf + p) && accept(p))
                return true;
            Bits &= ~(((quint64(1) << PerUnit) - 1) << (bit - bit % PerUnit));
        }
        return false;
    }

    // Keeps the bits of the starts below To when a group reaches past it.
    static quint64 Below(quint64 Bits, size_t I, size_t To, size_t PerUnit)
    {
        if (I >= To)
            return 0;
        const size_t n = (To - I) * PerUnit;
        return n < 64 ? Bits & ((quint64(1) << n) - 1) : Bits;
    }

#if PALVEX_X86
    static __m128i Splat(Unit u)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm_set1_epi8(char(u));
        else
            return _mm_set1_epi16(short(u));
    }
    static __m128i Equal(__m128i a, __m128i b)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    }
    static __m128i InClass(__m128i v, const __m128i *c, int n)
    {
        __m128i r = Equal(v, c[0]);
        if (n > 1)
            r = _mm_or_si128(r, Equal(v, c[1]));
        if (n > 2)
            r = _mm_or_si128(_mm_or_si128(r, Equal(v, c[2])), Equal(v, c[3]));
        return r;
    }

    template <typename Accept> bool FindSse2(const Unit *Buf, size_t From, size_t To, Accept &accept) const
    {
        constexpr size_t Lanes = 16 / sizeof(Unit);
        __m128i c0[4], c1[4];
        for (int i = 0; i < 4; ++i) {
            c0[i] = Splat(fClass[0][i]);
            c1[i] = Splat(fClass[1][i]);
        }
        const Unit *u0 = Buf + fAt[0], *u1 = Buf + fAt[1];
        for (size_t i = From; i < To; i += Lanes) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u0 + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u1 + i));
            const unsigned mask
                = unsigned(_mm_movemask_epi8(_mm_and_si128(InClass(a, c0, fN[0]), InClass(b, c1, fN[1]))));
            if (mask && Offer(Buf, i, Below(mask, i, To, sizeof(Unit)), sizeof(Unit), accept))
                return true;
        }
        return false;
    }

    // 32-byte vectors, two at a time.
    __attribute__((target("avx2"))) static __m256i Splat256(Unit u)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm256_set1_epi8(char(u));
        else
            return _mm256_set1_epi16(short(u));
    }
    __attribute__((target("avx2"))) static __m256i Load256(const Unit *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    __attribute__((target("avx2"))) static __m256i Equal256(__m256i a, __m256i b)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm256_cmpeq_epi8(a, b);
        else
            return _mm256_cmpeq_epi16(a, b);
    }
    __attribute__((target("avx2"))) static __m256i InClass256(__m256i v, const __m256i *c, int n)
    {
        __m256i r = Equal256(v, c[0]);
        if (n > 1)
            r = _mm256_or_si256(r, Equal256(v, c[1]));
        if (n > 2)
            r = _mm256_or_si256(_mm256_or_si256(r, Equal256(v, c[2])), Equal256(v, c[3]));
        return r;
    }

    // Classes of up to four units; the unused entries repeat the first.
    template <int N> __attribute__((target("avx2"))) static __m256i InClass256(__m256i v, const __m256i *c)
    {
        __m256i r = Equal256(v, c[0]);
        if constexpr (N > 1)
            r = _mm256_or_si256(r, Equal256(v, c[1]));
        if constexpr (N > 2)
            r = _mm256_or_si256(_mm256_or_si256(r, Equal256(v, c[2])), Equal256(v, c[3]));
        return r;
    }

    // Two stages while the rarest unit is scarce: it alone over four vectors, then the second unit only
    // where it occurs, half the loads of testing both. Once it turns up in more than a quarter of the rounds
    // of a probe (the second stage would run often and its branch go either way), the rest of the range tests
    // both units at once, two vectors at a time, going on at once where neither has a candidate.
    static constexpr int ProbeRounds = 16;

    template <int N, typename Accept>
    __attribute__((target("avx2"))) bool FindAvx2(
        const Unit *Buf, size_t From, size_t To, Accept &accept) const
    {
        constexpr size_t Lanes = 32 / sizeof(Unit);
        __m256i c0[4], c1[4];
        for (int i = 0; i < 4; ++i) {
            c0[i] = Splat256(fClass[0][i]);
            c1[i] = Splat256(fClass[1][i]);
        }
        const Unit *u0 = Buf + fAt[0], *u1 = Buf + fAt[1];
        size_t i = From;
        for (int busy = 0; busy <= ProbeRounds / 4 && i < To;) {
            busy = 0;
            for (int r = 0; r < ProbeRounds && i < To; ++r, i += 4 * Lanes) {
                __m256i m[4];
                for (int g = 0; g < 4; ++g)
                    m[g] = InClass256<N>(Load256(u0 + i + g * Lanes), c0);
                const __m256i any = _mm256_or_si256(_mm256_or_si256(m[0], m[1]), _mm256_or_si256(m[2], m[3]));
                if (_mm256_testz_si256(any, any))
                    continue;
                ++busy;
                for (int g = 0; g < 4; ++g) {
                    if (_mm256_testz_si256(m[g], m[g]))
                        continue;
                    const size_t at = i + g * Lanes;
                    const quint32 both = quint32(
                        _mm256_movemask_epi8(_mm256_and_si256(m[g], InClass256<N>(Load256(u1 + at), c1))));
                    if (both && Offer(Buf, at, Below(both, at, To, sizeof(Unit)), sizeof(Unit), accept))
                        return true;
                }
            }
        }
        for (; i < To; i += 2 * Lanes) {
            const __m256i m0
                = _mm256_and_si256(InClass256<N>(Load256(u0 + i), c0), InClass256<N>(Load256(u1 + i), c1));
            const __m256i m1 = _mm256_and_si256(
                InClass256<N>(Load256(u0 + i + Lanes), c0), InClass256<N>(Load256(u1 + i + Lanes), c1));
            const __m256i any = _mm256_or_si256(m0, m1);
            if (_mm256_testz_si256(any, any))
                continue;
            const quint64 mask = quint64(quint32(_mm256_movemask_epi8(m0)))
                | (quint64(quint32(_mm256_movemask_epi8(m1))) << 32);
            if (Offer(Buf, i, Below(mask, i, To, sizeof(Unit)), sizeof(Unit), accept))
                return true;
        }
        return false;
    }

    // 64-byte vectors compared into bit masks, one bit per unit.
    __attribute__((target("avx512bw"))) static quint64 Equal512(__m512i a, __m512i b)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm512_cmpeq_epi8_mask(a, b);
        else
            return _mm512_cmpeq_epi16_mask(a, b);
    }
    __attribute__((target("avx512bw"))) static quint64 InClass512(__m512i v, const __m512i *c, int n)
    {
        quint64 r = Equal512(v, c[0]);
        if (n > 1)
            r |= Equal512(v, c[1]);
        if (n > 2)
            r |= Equal512(v, c[2]) | Equal512(v, c[3]);
        return r;
    }

    template <int N>
    __attribute__((target("avx512bw"))) static quint64 InClass512(__m512i v, const __m512i *c)
    {
        quint64 r = Equal512(v, c[0]);
        if constexpr (N > 1)
            r |= Equal512(v, c[1]);
        if constexpr (N > 2)
            r |= Equal512(v, c[2]) | Equal512(v, c[3]);
        return r;
    }

    // The two stages and the switch as above.
    template <int N, typename Accept>
    __attribute__((target("avx512bw"))) bool FindAvx512(
        const Unit *Buf, size_t From, size_t To, Accept &accept) const
    {
        constexpr size_t Lanes = 64 / sizeof(Unit);
        __m512i c0[4], c1[4];
        for (int i = 0; i < 4; ++i) {
            c0[i] = sizeof(Unit) == 1 ? _mm512_set1_epi8(char(fClass[0][i]))
                                      : _mm512_set1_epi16(short(fClass[0][i]));
            c1[i] = sizeof(Unit) == 1 ? _mm512_set1_epi8(char(fClass[1][i]))
                                      : _mm512_set1_epi16(short(fClass[1][i]));
        }
        const Unit *u0 = Buf + fAt[0], *u1 = Buf + fAt[1];
        size_t i = From;
        for (int busy = 0; busy <= ProbeRounds / 4 && i < To;) {
            busy = 0;
            for (int r = 0; r < ProbeRounds && i < To; ++r, i += 4 * Lanes) {
                quint64 m[4];
                for (int g = 0; g < 4; ++g)
                    m[g] = InClass512<N>(_mm512_loadu_si512(u0 + i + g * Lanes), c0);
                if (!(m[0] | m[1] | m[2] | m[3]))
                    continue;
                ++busy;
                for (int g = 0; g < 4; ++g) {
                    if (!m[g])
                        continue;
                    const size_t at = i + g * Lanes;
                    const quint64 both = m[g] & InClass512<N>(_mm512_loadu_si512(u1 + at), c1);
                    if (both && Offer(Buf, at, Below(both, at, To, 1), 1, accept))
                        return true;
                }
            }
        }
        for (; i < To; i += 2 * Lanes) {
            const quint64 m0 = InClass512<N>(_mm512_loadu_si512(u0 + i), c0)
                & InClass512<N>(_mm512_loadu_si512(u1 + i), c1);
            const quint64 m1 = InClass512<N>(_mm512_loadu_si512(u0 + i + Lanes), c0)
                & InClass512<N>(_mm512_loadu_si512(u1 + i + Lanes), c1);
            if (!(m0 | m1))
                continue;
            if (m0 && Offer(Buf, i, Below(m0, i, To, 1), 1, accept))
                return true;
            if (m1 && Offer(Buf, i + Lanes, Below(m1, i + Lanes, To, 1), 1, accept))
                return true;
        }
        return false;
    }
#endif

    size_t fCount;
    bool fExact;
    const Unit *fMap;
    std::vector<Unit> fPhrase; // through the map
    size_t fAt[2] {}; // the phrase positions whose units pick the candidates
    Unit fClass[2][4] {}; // all units that match those two
    int fN[2] {};
};

// A search scans file after file for the same phrase: the finder is made once per thread and phrase.
template <typename Unit> const TPhraseFinder<Unit> &CachedFinder(const Unit *Phrase, size_t Count, bool Exact)
{
    thread_local std::unique_ptr<TPhraseFinder<Unit>> finder;
    thread_local std::vector<Unit> phrase;
    thread_local bool exact = false;
    if (!finder || exact != Exact || phrase.size() != Count
        || !std::equal(phrase.begin(), phrase.end(), Phrase)) {
        finder = std::make_unique<TPhraseFinder<Unit>>(Phrase, Count, Exact);
        phrase.assign(Phrase, Phrase + Count);
        exact = Exact;
    }
    return *finder;
}

// Reads the stream in blocks of 61440 bytes (256 KiB for a large file) and keeps enough of the previous block
// in front of the next one for an occurrence that spans two reads, the unit before a candidate and the unit
// after it. A candidate is looked at only once the unit after it has been read (or the file has ended), so
// nothing read is ever given back to the file. Every read lands at the same aligned place; what is kept moves
// to just before it.
template <typename Unit, typename Policy>
bool ScanUnits(
    TFileReadStream &Stream, const Unit *Phrase, size_t Count, TContentSearchOptions Options, Policy &policy)
{
    const bool negate = Options.Contains(csoNegate);
    if (Count == 0)
        return !negate; // an empty phrase is found at once
    const TPhraseFinder<Unit> &finder = CachedFinder(Phrase, Count, Options.Contains(csoCaseSensitive));
    const size_t back = Policy::Back;
    const size_t ahead = Options.Contains(csoWholeWord) ? Policy::Ahead : 0;
    // At most back + Count + ahead - 1 units and an odd byte are kept.
    const size_t front = ((back + Count + ahead) * sizeof(Unit) + Align - 1) / Align * Align;
    // A large file is read in larger blocks: fewer calls into the system for the same bytes.
    const qint64 readSize = Stream.Size() > 4 * ReadSize ? LargeReadSize : ReadSize;
    // Not cleared: only what was read is ever looked at, and vector loads past it are masked off.
    const size_t storageSize = Align + front + size_t(readSize) + Slack;
    const auto storage = std::make_unique_for_overwrite<char[]>(storageSize);
    char *readAt
        = storage.get() + front + (Align - reinterpret_cast<quintptr>(storage.get()) % Align) % Align;
    Unit *buf = reinterpret_cast<Unit *>(readAt);
    size_t have = 0; // whole units in buf, which end at readAt
    size_t odd = 0; // a trailing byte of a unit not complete yet, at readAt
    size_t pos = 0; // next start to look at
    qint64 base = 0; // units of the scanned text before buf[0]
    for (;;) {
        const qint64 n = Stream.Read(readAt + odd, readSize);
        const bool eof = n == 0;
        const size_t total = odd + size_t(n);
        const size_t newHave = have + total / sizeof(Unit);
        odd = total % sizeof(Unit);
        policy.Arrived(buf, have, newHave);
        have = newHave;
        size_t end = 0; // starts below this can be decided now
        if (eof)
            end = have >= Count ? have - Count + 1 : 0;
        else if (have >= Count + ahead)
            end = have - Count - ahead + 1;
        if (end > pos) {
            const bool found = finder.Find(buf, pos, end,
                [&](size_t p) { return policy.Accept(buf, p, Count, have, base, ahead != 0); });
            if (found)
                return !negate;
            pos = end;
        }
        if (eof)
            return negate;
        const size_t keepFrom = pos > back ? pos - back : 0;
        if (keepFrom > 0)
            policy.Shifting(buf, keepFrom, base);
        const size_t kept = have - keepFrom;
        Unit *to = reinterpret_cast<Unit *>(readAt) - kept;
        std::memmove(to, buf + keepFrom, kept * sizeof(Unit) + odd);
        buf = to;
        have = kept;
        pos -= keepFrom;
        base += qint64(keepFrom);
    }
}

struct AnsiPolicy {
    static constexpr size_t Back = 1, Ahead = 1;
    void Arrived(quint8 *, size_t, size_t) { }
    void Shifting(const quint8 *, size_t, qint64) { }
    bool Accept(const quint8 *Buf, size_t P, size_t Count, size_t Have, qint64 Base, bool WholeWord) const
    {
        if (!WholeWord)
            return true;
        const quint8 before = Base + qint64(P) == 0 ? 0 : Buf[P - 1];
        const quint8 after = P + Count < Have ? Buf[P + Count] : 0;
        return ByteDelimiter[before] && ByteDelimiter[after];
    }
};

struct Utf16Policy {
    static constexpr size_t Back = 1, Ahead = 1;
    bool BigEndian = false;
    void Arrived(quint16 *Buf, size_t From, size_t To)
    {
        if (BigEndian)
            for (size_t i = From; i < To; ++i)
                Buf[i] = quint16((Buf[i] >> 8) | (Buf[i] << 8));
    }
    void Shifting(const quint16 *, size_t, qint64) { }
    bool Accept(const quint16 *Buf, size_t P, size_t Count, size_t Have, qint64 Base, bool WholeWord) const
    {
        if (!WholeWord)
            return true;
        const quint16 before = Base + qint64(P) == 0 ? 0 : Buf[P - 1];
        const quint16 after = P + Count < Have ? Buf[P + Count] : 0;
        return WideDelimiter[before] && WideDelimiter[after];
    }
};

inline bool IsContinuation(quint8 b)
{
    return (b & 0xC0) == 0x80;
}

// One UTF-8 character as a word delimiter: empty and invalid runs delimit; a character beyond the 16-bit
// range is classed by its code point.
bool Utf8RunIsDelimiter(const quint8 *Run, size_t Length)
{
    if (Length == 0)
        return true;
    const quint8 b = Run[0];
    if (b < 0x80)
        return Length != 1 || WideDelimiter[b];
    // No valid character starts with C0, C1 (over-long) or F5 and above (beyond U+10FFFF).
    const size_t need = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (need == 0 || Length != need)
        return true;
    char32_t code = need == 2 ? (b & 0x1F) : need == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < need; ++k) {
        if (!IsContinuation(Run[k]))
            return true;
        code = (code << 6) | (Run[k] & 0x3F);
    }
    if ((need == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000)))
        || (need == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return true;
    if (code < 0x10000)
        return WideDelimiter[code];
    return !QChar::isLetterOrNumber(code);
}

// Character boundaries: before the first byte, before every byte that is not a continuation byte, after
// every byte below 0x80, and after each eighth byte of a run. Within a stretch of continuation bytes the
// boundaries fall at origin, origin + 8, ...; the origin of the stretch that holds buf[0] is carried over
// from the previous block.
struct Utf8Policy {
    static constexpr size_t Back = 8, Ahead = 8;
    qint64 Origin = 0; // for buf[0] when it is a continuation byte

    void Arrived(quint8 *, size_t, size_t) { }

    qint64 OriginOf(const quint8 *Buf, size_t X, qint64 Base) const
    {
        if (!IsContinuation(Buf[X]))
            return Base + qint64(X);
        size_t y = X;
        while (y > 0 && IsContinuation(Buf[y]))
            --y;
        if (IsContinuation(Buf[y]))
            return Base == 0 ? 0 : Origin;
        return Base + qint64(y) + (Buf[y] < 0x80 ? 1 : 0);
    }

    void Shifting(const quint8 *Buf, size_t KeepFrom, qint64 Base) { Origin = OriginOf(Buf, KeepFrom, Base); }

    bool Accept(const quint8 *Buf, size_t P, size_t Count, size_t Have, qint64 Base, bool WholeWord) const
    {
        const qint64 at = Base + qint64(P);
        if (IsContinuation(Buf[P]) && at != 0 && Buf[P - 1] >= 0x80 && (at - OriginOf(Buf, P, Base)) % 8 != 0)
            return false; // a match begins only at a character boundary
        if (!WholeWord)
            return true;
        if (at != 0) {
            const qint64 origin = OriginOf(Buf, P - 1, Base);
            const qint64 start = origin + ((at - 1 - origin) / 8) * 8;
            if (!Utf8RunIsDelimiter(Buf + (start - Base), size_t(at - start)))
                return false;
        }
        size_t q = P + Count, length = 0;
        if (q < Have) {
            length = 1;
            if (Buf[q] >= 0x80)
                while (q + length < Have && length < 8 && IsContinuation(Buf[q + length]))
                    ++length;
        }
        return Utf8RunIsDelimiter(Buf + q, length);
    }
};

} // namespace

void SetScanVectorLevel(int Level)
{
    ScanVectorLevel = Level;
}

bool ScanAnsi(TFileReadStream &Stream, const char *Phrase, int Count, TContentSearchOptions Options)
{
    AnsiPolicy policy;
    return ScanUnits<quint8>(
        Stream, reinterpret_cast<const quint8 *>(Phrase), size_t(Count), Options, policy);
}

bool ScanUtf16(
    TFileReadStream &Stream, const char16_t *Phrase, int Count, bool BigEndian, TContentSearchOptions Options)
{
    BuildCharTables();
    Utf16Policy policy;
    policy.BigEndian = BigEndian;
    return ScanUnits<quint16>(
        Stream, reinterpret_cast<const quint16 *>(Phrase), size_t(Count), Options, policy);
}

bool ScanUtf8(TFileReadStream &Stream, const char *Phrase, int Count, TContentSearchOptions Options)
{
    BuildCharTables();
    Utf8Policy policy;
    return ScanUnits<quint8>(
        Stream, reinterpret_cast<const quint8 *>(Phrase), size_t(Count), Options, policy);
}

bool ScanFileForPhrase(
    const QString &FileName, const TStringVariants &Variants, TContentSearchOptions Options)
{
    TFileReadStream stream(FileName);
    // The mark is looked at in the first block, which the scan then takes from there: one read for a small
    // file.
    const unsigned char *mark = nullptr;
    const qint64 got = stream.Peek(mark, ReadSize);
    if (stream.Size() > 4 * ReadSize)
        stream.AdviseSequential();
    if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        stream.Seek(2);
        return ScanUtf16(stream, reinterpret_cast<const char16_t *>(Variants.Unicode.utf16()),
            int(Variants.Unicode.size()), false, Options);
    }
    if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        stream.Seek(2);
        return ScanUtf16(stream, reinterpret_cast<const char16_t *>(Variants.Unicode.utf16()),
            int(Variants.Unicode.size()), true, Options);
    }
    if (got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        stream.Seek(3);
        return ScanUtf8(stream, Variants.Utf8.constData(), int(Variants.Utf8.size()), Options);
    }
    return ScanAnsi(stream, Variants.Ansi.constData(), int(Variants.Ansi.size()), Options);
}

// ---------------------------------------------------------------------------------------------------------
// File times

TDateTime FileTimeToLocalDateTime(FILETIME FileTime)
{
    constexpr qint64 TicksPerMs = 10000;
    constexpr qint64 MsPerDay = 86400000;
    constexpr qint64 DaysFrom1601To1899 = 109205; // 1601-01-01 to 1899-12-30
    const qint64 ms = qint64(FileTimeToLocalFileTime(FileTime) / TicksPerMs);
    const qint64 date = ms / MsPerDay - DaysFrom1601To1899;
    const double time = double(ms % MsPerDay) / double(MsPerDay);
    return date >= 0 ? double(date) + time : double(date) - time;
}
