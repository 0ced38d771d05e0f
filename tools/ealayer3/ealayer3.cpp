// Stand-in for the game's resource decoder, so that the program runs end to end without it.
//
//   ealayer3.exe INPUT -m|-w -o OUTPUT
//
// Two more faces stand in for other kinds of decoders in the tests: --wav-only takes the command line of a
// decoder that writes only WAV (ealayer3.exe --wav-only -o OUTPUT INPUT), and --stdout writes the result on
// standard output instead of a named file (ealayer3.exe --stdout INPUT -m|-w, or --wav-only --stdout INPUT);
// a WAV on standard output needs it to be a file, whose header is completed at the end.
//
// It looks past whatever container header INPUT starts with for ordinary MPEG audio frames (libmpg123
// does the search, up to 64 KiB in) and takes the run of whole frames that follow each other from there.
// -m copies those frames unchanged into an MP3 file; -w decodes them to a 16-bit PCM WAV file. The game's
// own EA layer-3 packing is NOT understood: a resource that holds only that is refused as holding no
// MPEG audio.
//
// The result is written to an unnamed file in OUTPUT's folder (O_TMPFILE) and given its name only when
// complete, so a failure or an interruption, even a kill, leaves nothing behind. Where the file system
// has no unnamed files, a hidden temporary file is used instead and removed on failure or on a catchable
// signal. INPUT must be a regular file (a fifo or a device is refused without waiting for it), and OUTPUT
// may not be INPUT itself. Arguments are taken as the bytes they are. Exit status: 0 done, 1 input
// unreadable or without MPEG audio, 2 wrong arguments, 3 output not writable or naming the input. A failure
// is told on one line of stderr, in French, or in English where the locale asks for it as it does of the
// program.

#include "LanguageRule.h"

#include <mpg123.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum ExitCode { ExitOk = 0, ExitInput = 1, ExitUsage = 2, ExitOutput = 3 };

// The messages land in the program's boxes and lines: they follow the language the program follows.
bool gEnglish = false;

const char *said(const char *french, const char *english)
{
    return gEnglish ? english : french;
}

// "what : why" in French, "what: why" in English.
std::string because(const std::string &what, const std::string &why)
{
    return what + (gEnglish ? ": " : " : ") + why;
}

struct Failure : std::runtime_error {
    Failure(int code, const std::string &message)
        : std::runtime_error(message)
        , code(code)
    {
    }
    int code;
};

// The system's reasons in the program's words, as it shows them to its user.
std::string systemText(int err)
{
    switch (err) {
    case ENOENT:
        return said("fichier ou dossier introuvable", "no such file or folder");
    case EACCES:
    case EPERM:
        return said("accès refusé", "permission denied");
    case ENOTDIR:
        return said("un élément du chemin n'est pas un dossier", "a part of the path is not a folder");
    case EISDIR:
        return said("c'est un dossier", "it is a folder");
    case EEXIST:
        return said("existe déjà", "already exists");
    case ENOSPC:
        return said("plus de place sur le disque", "no space left on the disk");
    case EDQUOT:
        return said("quota de disque dépassé", "disk quota exceeded");
    case EROFS:
        return said("système de fichiers en lecture seule", "read-only file system");
    case EMFILE:
    case ENFILE:
        return said("trop de fichiers ouverts", "too many open files");
    case ENAMETOOLONG:
        return said("nom trop long", "name too long");
    case ELOOP:
        return said("trop de liens symboliques", "too many symbolic links");
    case EFBIG:
        return said("fichier trop grand", "file too large");
    case EIO:
        return said("erreur d'entrée-sortie", "input/output error");
    case ENOMEM:
        return said("mémoire insuffisante", "out of memory");
    case EBUSY:
    case ETXTBSY:
        return said("fichier en cours d'utilisation", "file in use");
    default:
        return said("erreur système ", "system error ") + std::to_string(err);
    }
}

std::string errnoText()
{
    return systemText(errno);
}

std::string cannotRead(const std::string &path, const std::string &why)
{
    return because(said("lecture impossible de ", "cannot read ") + path, why);
}

std::string cannotWrite(const std::string &path, const std::string &why)
{
    return because(said("écriture impossible de ", "cannot write ") + path, why);
}

std::string cannotWriteIn(const std::string &folder, const std::string &why)
{
    return because(said("écriture impossible dans le dossier ", "cannot write in the folder ") + folder, why);
}

std::string cannotCreate(const std::string &path, const std::string &why)
{
    return because(said("création impossible de ", "cannot create ") + path, why);
}

// The temporary file's name lives in static storage so that a signal handler can remove it.
char gTempPath[PATH_MAX];
volatile sig_atomic_t gTempLive = 0;

extern "C" void removeTempAndDie(int sig)
{
    if (gTempLive)
        unlink(gTempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

void installSignalCleanup()
{
    struct sigaction sa {
    };
    sa.sa_handler = removeTempAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaction(sig, &sa, nullptr);
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

bool sameFile(const struct stat &st, const FileId &id)
{
    return st.st_dev == id.dev && st.st_ino == id.ino;
}

// OUTPUT written through a file in the same folder that only gets OUTPUT's name when complete: the final
// step replaces OUTPUT itself (a symbolic link there is replaced, never followed).
class OutputFile
{
public:
    // Standard output, written as it is: nothing to name at the end.
    OutputFile()
        : mPath(said("la sortie standard", "standard output"))
        , mFd(STDOUT_FILENO)
        , mStdout(true)
    {
    }

    OutputFile(const std::string &path, const FileId &input)
        : mPath(path)
    {
        const auto slash = path.rfind('/');
        mDir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        mBase = slash == std::string::npos ? path : path.substr(slash + 1);
        if (mBase.empty() || mBase == "." || mBase == "..")
            throw Failure(ExitOutput,
                because(said("la sortie désigne un dossier, pas un fichier",
                            "the output names a folder, not a file"),
                    path));

        struct stat st {
        };
        if (lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw Failure(ExitOutput,
                    because(
                        said("la sortie est un dossier existant", "the output is an existing folder"), path));
            if (sameFile(st, input))
                throw Failure(ExitOutput,
                    because(said("la sortie est le fichier d'entrée", "the output is the input file"), path));
        }
        if (stat(path.c_str(), &st) == 0 && sameFile(st, input))
            throw Failure(ExitOutput,
                because(
                    said("la sortie mène au fichier d'entrée", "the output leads to the input file"), path));

        mDirFd = open(mDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mDirFd < 0)
            throw Failure(ExitOutput, cannotWriteIn(mDir, errnoText()));
        // Unnamed: nothing appears in the folder until commit(). The mode gets the umask as any new file.
        mFd = openat(mDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (mFd >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            throw Failure(ExitOutput, cannotWriteIn(mDir, errnoText()));
        openNamedTemp();
    }

    ~OutputFile()
    {
        if (mFd >= 0 && !mStdout)
            close(mFd);
        if (mDirFd >= 0)
            close(mDirFd);
        if (gTempLive) {
            unlink(gTempPath);
            gTempLive = 0;
        }
    }

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        while (size > 0) {
            const ssize_t n = ::write(mFd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Failure(ExitOutput, cannotWrite(mPath, errnoText()));
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void writeAt(off_t offset, const void *data, std::size_t size)
    {
        if (pwrite(mFd, data, size, offset) != static_cast<ssize_t>(size))
            throw Failure(ExitOutput, cannotWrite(mPath, errnoText()));
    }

    void commit()
    {
        if (mStdout)
            return;
        if (fsync(mFd) != 0)
            throw Failure(ExitOutput, cannotWrite(mPath, errnoText()));
        if (gTempLive) {
            commitNamedTemp();
            return;
        }
        // First try the name itself: nothing to replace, nothing left over whatever happens.
        if (linkHere(mBase.c_str()))
            return;
        if (errno != EEXIST)
            throw Failure(ExitOutput, cannotCreate(mPath, errnoText()));
        // OUTPUT exists: a hidden name first, then one rename replaces OUTPUT atomically. Catchable
        // signals wait until the hidden name is gone.
        sigset_t all, old;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
        std::string temp;
        bool linked = false;
        int err = 0;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            temp = hiddenName(randomSuffix());
            linked = linkHere(temp.c_str());
            err = errno;
            if (!linked && err != EEXIST)
                break;
        }
        if (linked && renameat(mDirFd, temp.c_str(), mDirFd, mBase.c_str()) != 0) {
            err = errno;
            unlinkat(mDirFd, temp.c_str(), 0);
            linked = false;
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (!linked)
            throw Failure(ExitOutput, cannotCreate(mPath, systemText(err)));
    }

private:
    // Gives the unnamed file a name in OUTPUT's folder; false with errno set when it cannot.
    bool linkHere(const char *name)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(mFd);
        if (linkat(AT_FDCWD, self.c_str(), mDirFd, name, AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != ENOENT)
            return false;
        // No /proc: AT_EMPTY_PATH does the same where the process may use it.
        return linkat(mFd, "", mDirFd, name, AT_EMPTY_PATH) == 0;
    }

    static std::string randomSuffix()
    {
        static std::mt19937_64 rng(std::random_device {}());
        static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string s(6, 'x');
        for (char &c : s)
            c = chars[rng() % (sizeof chars - 1)];
        return s;
    }

    // ".OUTPUT.suffix", kept within the file system's name limit (cut on a UTF-8 boundary).
    std::string hiddenName(const std::string &suffix) const
    {
        std::string base = mBase;
        if (base.size() > 200) {
            std::size_t cut = 200;
            while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
                --cut;
            base.resize(cut);
        }
        return "." + base + "." + suffix;
    }

    void openNamedTemp()
    {
        const std::string temp = (mDir == "/" ? "" : mDir) + "/" + hiddenName("XXXXXX");
        if (temp.size() >= sizeof gTempPath)
            throw Failure(
                ExitOutput, because(said("chemin de sortie trop long", "output path too long"), mPath));
        sigset_t all, old;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
        std::memcpy(gTempPath, temp.c_str(), temp.size() + 1);
        mFd = mkostemp(gTempPath, O_CLOEXEC);
        const int err = errno;
        if (mFd >= 0)
            gTempLive = 1;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (mFd < 0)
            throw Failure(ExitOutput, cannotWriteIn(mDir, systemText(err)));
    }

    void commitNamedTemp()
    {
        // mkostemp gives 0600; the result gets the permissions of any file the user creates.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(mFd, 0666 & ~mask) != 0)
            throw Failure(ExitOutput, cannotWrite(mPath, errnoText()));
        const int fd = mFd;
        mFd = -1;
        if (close(fd) != 0)
            throw Failure(ExitOutput, cannotWrite(mPath, errnoText()));
        if (rename(gTempPath, mPath.c_str()) != 0)
            throw Failure(ExitOutput, cannotCreate(mPath, errnoText()));
        gTempLive = 0;
    }

    std::string mPath;
    std::string mDir;
    std::string mBase;
    int mDirFd = -1;
    int mFd = -1;
    bool mStdout = false;
};

class Input
{
public:
    explicit Input(const std::string &path)
        : mPath(path)
    {
        // Without blocking: a fifo nobody writes into must not hang us. Only a regular file is read.
        mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (mFd < 0)
            throw Failure(ExitInput, cannotRead(path, errnoText()));
        struct stat st {
        };
        if (fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(mFd);
            throw Failure(
                ExitInput, cannotRead(path, said("ce n'est pas un fichier ordinaire", "not a regular file")));
        }
        mId = { st.st_dev, st.st_ino };
        fcntl(mFd, F_SETFL, fcntl(mFd, F_GETFL) & ~O_NONBLOCK);
        int err = MPG123_OK;
        mHandle = mpg123_new(nullptr, &err);
        if (!mHandle) {
            close(mFd);
            throw Failure(ExitInput,
                said("le décodeur MPEG ne démarre pas (code ", "the MPEG decoder does not start (code ")
                    + std::to_string(err) + ")");
        }
        // Resources start with a header of their own, possibly longer than the library's default
        // search distance; and the library must not print anything of its own on stderr.
        mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_param(mHandle, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
    }

    ~Input()
    {
        if (mHandle) {
            mpg123_close(mHandle);
            mpg123_delete(mHandle);
        }
        if (mFd >= 0)
            close(mFd);
    }

    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    mpg123_handle *handle() const { return mHandle; }
    const FileId &id() const { return mId; }

    // 16-bit signed samples at whatever rate and channel count the stream has.
    void wantPcm16()
    {
        mpg123_format_none(mHandle);
        const long *rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(mHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }

    void start()
    {
        if (mpg123_open_fd(mHandle, mFd) != MPG123_OK)
            fail();
    }

    // Moves to the next frame of the run of frames that follow each other from the first one found.
    // Anything after that run (a trailer, junk, a stray sync pattern) ends the audio rather than being
    // taken for more of it.
    bool nextFrame()
    {
        const int r = mpg123_framebyframe_next(mHandle);
        if (r == MPG123_DONE)
            return false;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            const int code = mpg123_errcode(mHandle);
            if (code == MPG123_ERR_READER)
                fail();
            if (mFrames == 0)
                noAudio();
            if (code == MPG123_RESYNC_FAIL || code == MPG123_OUT_OF_SYNC)
                return false;
            fail();
        }
        const off_t pos = mpg123_framepos(mHandle);
        unsigned long header = 0;
        unsigned char *body = nullptr;
        size_t bodySize = 0;
        if (pos < 0 || mpg123_framedata(mHandle, &header, &body, &bodySize) != MPG123_OK)
            fail();
        if (mFrames > 0 && pos != mNextPos)
            return false;
        mNextPos = pos + 4 + static_cast<off_t>(bodySize);
        mHeader = header;
        mBody = body;
        mBodySize = bodySize;
        mNewFormat = r == MPG123_NEW_FORMAT;
        ++mFrames;
        return true;
    }

    unsigned long frameHeader() const { return mHeader; }
    const unsigned char *frameBody() const { return mBody; }
    std::size_t frameBodySize() const { return mBodySize; }
    bool formatChanged() const { return mNewFormat; }
    unsigned long frames() const { return mFrames; }

    [[noreturn]] void fail() const
    {
        throw Failure(ExitInput, cannotRead(mPath, said("flux MPEG illisible", "unreadable MPEG stream")));
    }

    [[noreturn]] void noAudio() const
    {
        throw Failure(ExitInput, said("aucun son MPEG trouvé dans ", "no MPEG audio found in ") + mPath);
    }

private:
    std::string mPath;
    int mFd = -1;
    FileId mId;
    mpg123_handle *mHandle = nullptr;
    off_t mNextPos = 0;
    unsigned long mFrames = 0;
    unsigned long mHeader = 0;
    unsigned char *mBody = nullptr;
    std::size_t mBodySize = 0;
    bool mNewFormat = false;
};

void extractMp3(Input &in, OutputFile &out)
{
    in.start();
    while (in.nextFrame()) {
        const unsigned long h = in.frameHeader();
        const unsigned char head[4]
            = { static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                  static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h) };
        out.write(head, sizeof head);
        out.write(in.frameBody(), in.frameBodySize());
    }
    if (in.frames() == 0)
        in.noAudio();
}

void putLe(unsigned char *p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void decodeWav(Input &in, OutputFile &out)
{
    in.wantPcm16();
    in.start();
    mpg123_handle *mh = in.handle();

    unsigned char header[44] = {};
    out.write(header, sizeof header); // filled in once the sizes are known

    long rate = 0;
    int channels = 0;
    std::uint64_t dataSize = 0;
    while (in.nextFrame()) {
        if (in.formatChanged() || rate == 0) {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            if (mpg123_getformat(mh, &newRate, &newChannels, &encoding) != MPG123_OK)
                in.fail();
            if (rate != 0 && (newRate != rate || newChannels != channels))
                throw Failure(ExitInput,
                    said("le son change de fréquence ou de canaux en cours de route ; un fichier WAV ne peut "
                         "pas le contenir",
                        "the audio changes rate or channels midway; a WAV file cannot hold it"));
            rate = newRate;
            channels = newChannels;
        }
        off_t sampleNum = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int r = mpg123_framebyframe_decode(mh, &sampleNum, &audio, &bytes);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            in.fail();
        dataSize += bytes;
        if (dataSize > 0xFFFFFFFFull - 36)
            throw Failure(ExitOutput,
                said("son décodé trop long pour un fichier WAV", "decoded audio too long for a WAV file"));
        if (bytes > 0)
            out.write(audio, bytes);
    }
    if (in.frames() == 0)
        in.noAudio();

    const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
    std::memcpy(header, "RIFF", 4);
    putLe(header + 4, static_cast<std::uint32_t>(36 + dataSize), 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe(header + 16, 16, 4);
    putLe(header + 20, 1, 2); // PCM
    putLe(header + 22, static_cast<std::uint32_t>(channels), 2);
    putLe(header + 24, static_cast<std::uint32_t>(rate), 4);
    putLe(header + 28, static_cast<std::uint32_t>(rate) * blockAlign, 4);
    putLe(header + 32, blockAlign, 2);
    putLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    putLe(header + 40, static_cast<std::uint32_t>(dataSize), 4);
    out.writeAt(0, header, sizeof header);
}

// Paths may hold line breaks; the report stays on one line.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}

} // namespace

struct Arguments {
    const char *input = nullptr;
    const char *output = nullptr; // null: standard output
    bool toWav = false;
};

bool isSwitch(const char *a)
{
    return std::strcmp(a, "-m") == 0 || std::strcmp(a, "-w") == 0;
}

// The described command line, or one of the two other faces.
bool readArguments(int argc, char **argv, Arguments *args)
{
    bool wavOnly = false, toStdout = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wav-only") == 0)
            wavOnly = true;
        else if (std::strcmp(argv[i], "--stdout") == 0)
            toStdout = true;
        else
            break;
    }
    char **a = argv + i;
    const int n = argc - i;
    if (wavOnly && toStdout && n == 1) {
        *args = { a[0], nullptr, true };
    } else if (wavOnly && n == 3 && std::strcmp(a[0], "-o") == 0) {
        *args = { a[2], a[1], true };
    } else if (toStdout && !wavOnly && n == 2 && isSwitch(a[1])) {
        *args = { a[0], nullptr, a[1][1] == 'w' };
    } else if (!wavOnly && !toStdout && n == 4 && isSwitch(a[1]) && std::strcmp(a[2], "-o") == 0) {
        *args = { a[0], a[3], a[1][1] == 'w' };
    } else {
        return false;
    }
    return args->input[0] != '\0' && (!args->output || args->output[0] != '\0');
}

int main(int argc, char **argv)
{
    gEnglish = LanguageAskedByEnvironment() == TLanguage::English;
    Arguments args;
    if (!readArguments(argc, argv, &args)) {
        std::fprintf(stderr, "%s\n",
            said("usage : ealayer3.exe ENTRÉE -m|-w -o SORTIE", "usage: ealayer3.exe INPUT -m|-w -o OUTPUT"));
        return ExitUsage;
    }
    const bool toWav = args.toWav;
    installSignalCleanup();
    try {
        Input in(args.input);
        std::unique_ptr<OutputFile> file = args.output ? std::make_unique<OutputFile>(args.output, in.id())
                                                       : std::make_unique<OutputFile>();
        OutputFile &out = *file;
        if (toWav)
            decodeWav(in, out);
        else
            extractMp3(in, out);
        out.commit();
    } catch (const Failure &f) {
        std::fprintf(stderr, "ealayer3: %s\n", oneLine(f.what()).c_str());
        return f.code;
    } catch (const std::exception &) {
        std::fprintf(stderr, "ealayer3: %s\n",
            said("erreur interne (mémoire insuffisante ?)", "internal error (out of memory?)"));
        return ExitOutput;
    }
    return ExitOk;
}
