#pragma once
// A sound server of the test's own: PulseAudio with a single null sink, in a temporary runtime folder,
// so that what the program plays can be recorded from the sink's monitor and nothing reaches the
// machine's own speakers or sound server. Started before the application, so that the media backend
// finds this server and no other.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <vector>

namespace soundtest
{

constexpr int kRate = 44100;
constexpr int kChannels = 2;
inline const char *kSinkName = "palvex_test";

class TSoundServer
{
public:
    // Starts the server; Available() says whether it answers.
    TSoundServer()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (daemon.isEmpty() || pactl.isEmpty() || !fRuntime.isValid()) {
            fWhy = QStringLiteral("pulseaudio or pactl is not installed");
            return;
        }
        const QString dir = fRuntime.path();
        fServer = QStringLiteral("unix:") + dir + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Everything the daemon keeps goes into its own folder, never the user's.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        fDaemon.setProcessEnvironment(env);
        fDaemon.setStandardOutputFile(QProcess::nullDevice());
        fDaemon.setStandardErrorFile(dir + QStringLiteral("/daemon.log"));
        // The daemon goes with the test, however the test ends.
        fDaemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        fDaemon.start(daemon,
            { QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
                QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2 channels=%3")
                    .arg(QLatin1String(kSinkName))
                    .arg(kRate)
                    .arg(kChannels),
                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + dir
                    + QStringLiteral("/native") });
        if (!fDaemon.waitForStarted(5000)) {
            fWhy = QStringLiteral("pulseaudio did not start");
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && fDaemon.state() == QProcess::Running) {
            QProcess info;
            QProcessEnvironment clientEnv = QProcessEnvironment::systemEnvironment();
            clientEnv.insert(QStringLiteral("PULSE_SERVER"), fServer);
            info.setProcessEnvironment(clientEnv);
            info.start(pactl, { QStringLiteral("info") });
            if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit
                && info.exitCode() == 0) {
                fAvailable = true;
                break;
            }
            QThread::msleep(50);
        }
        if (!fAvailable) {
            QFile log(dir + QStringLiteral("/daemon.log"));
            log.open(QIODevice::ReadOnly);
            fWhy = QStringLiteral("pulseaudio did not answer: ")
                + QString::fromLocal8Bit(log.readAll().right(400));
            return;
        }
        // The program under test and its media backend talk to this server only.
        qputenv("PULSE_SERVER", fServer.toLocal8Bit());
        qputenv("PULSE_SINK", kSinkName);
    }
    ~TSoundServer()
    {
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            if (!fDaemon.waitForFinished(3000)) {
                fDaemon.kill();
                fDaemon.waitForFinished(3000);
            }
        }
    }
    TSoundServer(const TSoundServer &) = delete;
    TSoundServer &operator=(const TSoundServer &) = delete;

    bool Available() const { return fAvailable; }
    QString Why() const { return fWhy; }
    QString Server() const { return fServer; }

private:
    QTemporaryDir fRuntime;
    QProcess fDaemon;
    QString fServer;
    bool fAvailable = false;
    QString fWhy;
};

// The process's own server, started once; null until StartSoundServer is called.
inline std::unique_ptr<TSoundServer> &SoundServer()
{
    static std::unique_ptr<TSoundServer> server;
    return server;
}

inline void StartSoundServer()
{
    if (!SoundServer())
        SoundServer() = std::make_unique<TSoundServer>();
}

// Records the null sink's monitor from its construction until Stop: 16-bit stereo samples.
class TRecorder
{
public:
    TRecorder()
    {
        if (!SoundServer() || !SoundServer()->Available())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), SoundServer()->Server());
        fParec.setProcessEnvironment(env);
        fParec.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        fParec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fParec.start(QStringLiteral("parec"),
            { QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSinkName)), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                QStringLiteral("--channels=%1").arg(kChannels), QStringLiteral("--latency-msec=20") });
        fParec.waitForStarted(5000);
    }

    // Waits (serving events) until the recorder delivers sound, silence included: it is then connected.
    bool WaitUntilRecording(int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (fParec.state() == QProcess::Running && clock.elapsed() < timeoutMs) {
            Collect();
            if (fData.size() >= kRate * kChannels * 2 / 50)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return false;
    }
    ~TRecorder() { Stop(); }

    // Takes what has been recorded so far (the caller keeps serving events meanwhile).
    void Collect() { fData += fParec.readAllStandardOutput(); }
    const QByteArray &Stop()
    {
        if (fParec.state() != QProcess::NotRunning) {
            Collect();
            fParec.terminate();
            fParec.waitForFinished(3000);
            Collect();
        }
        return fData;
    }
    const QByteArray &Data() const { return fData; }

    // The loudness of each stretch of 100 ms, as a root mean square of full scale.
    static std::vector<double> Profile(const QByteArray &data)
    {
        const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
        const size_t count = size_t(data.size()) / sizeof(qint16);
        const size_t window = size_t(kRate * kChannels / 10);
        std::vector<double> out;
        for (size_t start = 0; start < count; start += window) {
            const size_t end = std::min(count, start + window);
            double sum = 0;
            for (size_t i = start; i < end; ++i)
                sum += double(samples[i]) * samples[i];
            out.push_back(std::sqrt(sum / double(end - start)) / 32768.0);
        }
        return out;
    }
    // The loudest stretch of the recording (windows of 100 ms), as a root mean square of full scale.
    static double LoudestRms(const QByteArray &data)
    {
        const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
        const size_t count = size_t(data.size()) / sizeof(qint16);
        const size_t window = size_t(kRate * kChannels / 10);
        double best = 0;
        for (size_t start = 0; start < count; start += window) {
            const size_t end = std::min(count, start + window);
            double sum = 0;
            for (size_t i = start; i < end; ++i)
                sum += double(samples[i]) * samples[i];
            best = std::max(best, std::sqrt(sum / double(end - start)) / 32768.0);
        }
        return best;
    }

private:
    QProcess fParec;
    QByteArray fData;
};

} // namespace soundtest
