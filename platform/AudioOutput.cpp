#include "AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrin {

namespace {

std::atomic<bool> g_soundSystemOpened{false};

// The device's side of the pull: Qt reads bytes, the source gives frames. Qt may ask for
// any number of bytes; only whole frames are handed over, and the frames go through a
// buffer of floats of our own because Qt's byte buffer need not be aligned for them.
//
// Once the source has run dry, silence follows: a sound server holds back the start of a
// stream until its buffer is full (a wave shorter than the buffer would never play), and
// the last frames have left the buffer for the device only once a buffer's worth came
// behind them. Done() tells when `pad` bytes of silence have gone; the silence goes on
// until the output is stopped, so that the stream never ends on its own: Qt's sink drains
// a stream that ends with a callback into itself that can outlive it, and reads atEnd()
// from the server's thread.
class CPullDevice final : public QIODevice {
public:
    CPullDevice(CAudioOutput::Pull pull, int channels)
        : m_pull(std::move(pull)), m_channels(static_cast<std::size_t>(channels)) {}

    void SetPad(std::uint64_t bytes) { m_padLeft = bytes; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override {
        // There is always more: Qt asks for what it can take.
        return std::int64_t{1} << 30;
    }
    bool Dry() const { return m_dry; }
    bool Done() const { return m_dry && m_padLeft == 0; }
    std::uint64_t Pulled() const { return m_pulled; }
    std::uint64_t Handed() const { return m_handed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (maxSize <= 0) {
            return 0;
        }
        const std::size_t frameBytes = m_channels * sizeof(float);
        std::size_t frames = static_cast<std::size_t>(maxSize) / frameBytes;
        if (frames == 0) {
            return 0;
        }
        std::size_t got = 0;
        if (!m_dry) {
            m_buffer.resize(frames * m_channels);
            got = std::min(m_pull(m_buffer.data(), frames), frames);
            if (got < frames) {
                m_dry = true;
            }
            m_pulled += got;
            std::memcpy(data, m_buffer.data(), got * frameBytes);
        }
        std::size_t silent = 0;
        if (m_dry) {
            silent = frames - got;
            std::memset(data + got * frameBytes, 0, silent * frameBytes);
            m_padLeft -= std::min<std::uint64_t>(m_padLeft, silent * frameBytes);
        }
        m_handed += got + silent;
        const std::size_t bytes = (got + silent) * frameBytes;
        return static_cast<qint64>(bytes);
    }
    qint64 writeData(const char* /*data*/, qint64 /*maxSize*/) override { return -1; }

private:
    CAudioOutput::Pull m_pull;
    std::size_t m_channels;
    std::vector<float> m_buffer;
    std::uint64_t m_pulled = 0; // frames of the source
    std::uint64_t m_handed = 0; // frames given to Qt, the silence behind them included
    std::uint64_t m_padLeft = 0;
    bool m_dry = false;
};

std::string SinkErrorText(QAudio::Error e) {
    switch (e) {
    case QAudio::NoError:
        return {};
    case QAudio::OpenError:
        return "the sound device cannot be opened";
    case QAudio::IOError:
        return "the sound device failed while playing";
    case QAudio::UnderrunError:
        return "the sound device ran out of samples";
    case QAudio::FatalError:
        return "the sound device is not available";
    }
    return "the sound device failed";
}

} // namespace

struct CAudioOutput::Impl {
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<CPullDevice> device;
    QTimer timer;
    int rate = 0;
    int channels = 0;
    std::function<void()> finished;
    std::function<void()> tick;
    std::string failure;

    void Release() {
        timer.stop();
        if (sink) {
            // The sink stops pulling before the device it pulls from goes.
            sink->stop();
            sink.reset();
        }
        device.reset();
    }

    // What the server has not played yet is what its buffer holds: the frames handed to
    // it less those it has room for. (The sink's own latency is left out; the sink's
    // timing functions are not safe to call beside the server's thread.)
    std::uint64_t Played() const {
        if (!sink || !device) {
            return 0;
        }
        const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels) * sizeof(float);
        const auto size = static_cast<std::uint64_t>(std::max<qsizetype>(sink->bufferSize(), 0));
        const auto free = static_cast<std::uint64_t>(std::max<qsizetype>(sink->bytesFree(), 0));
        const std::uint64_t held = (size > free ? size - free : 0) / frameBytes;
        const std::uint64_t handed = device->Handed();
        return std::min(handed > held ? handed - held : 0, device->Pulled());
    }

    // The end: the source ran dry and a buffer's worth of silence followed its last frame,
    // so that the server has taken that frame.
    void Poll() {
        if (!sink || !device) {
            return;
        }
        const QAudio::Error error = sink->error();
        if (error != QAudio::NoError && error != QAudio::UnderrunError) {
            failure = SinkErrorText(error);
            Finish();
            return;
        }
        if (device->Done()) {
            Finish();
            return;
        }
        if (tick) {
            tick();
        }
    }

    void Finish() {
        Release();
        if (finished) {
            // A copy: the callback may start the output again and replace it.
            const std::function<void()> f = finished;
            f();
        }
    }
};

CAudioOutput::CAudioOutput() : m_impl(std::make_unique<Impl>()) {
    m_impl->timer.setInterval(kTickMs);
    QObject::connect(&m_impl->timer, &QTimer::timeout, [impl = m_impl.get()] { impl->Poll(); });
}

CAudioOutput::~CAudioOutput() {
    m_impl->Release();
}

std::string CAudioOutput::Start(int rate, int channels, Pull pull) {
    Stop();
    m_impl->failure.clear();
    if (rate <= 0 || channels <= 0) {
        return "the wave has no sampling rate or no channels";
    }
    g_soundSystemOpened.store(true);
    const QAudioDevice out = QMediaDevices::defaultAudioOutput();
    if (out.isNull()) {
        return "no sound output device is available";
    }
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!out.isFormatSupported(format)) {
        return "the sound device \"" + out.description().toStdString() + "\" cannot play " +
               std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
    }
    m_impl->rate = rate;
    m_impl->channels = channels;
    m_impl->device = std::make_unique<CPullDevice>(std::move(pull), channels);
    m_impl->device->open(QIODevice::ReadOnly);
    m_impl->sink = std::make_unique<QAudioSink>(out, format);
    // Volume 1.0: the samples go to the server as they are, not scaled.
    m_impl->sink->setVolume(1.0);
    m_impl->sink->start(m_impl->device.get());
    // The buffer as the server granted it, once the stream is open; twice that as the
    // silence behind the last frame leaves room for a server that holds more.
    const auto buffer =
        static_cast<std::uint64_t>(std::max<qsizetype>(m_impl->sink->bufferSize(), 0));
    m_impl->device->SetPad(2 * std::max<std::uint64_t>(buffer, static_cast<std::uint64_t>(rate) *
                                                                   channels * sizeof(float) / 5));
    if (const QAudio::Error e = m_impl->sink->error(); e != QAudio::NoError) {
        std::string reason = SinkErrorText(e);
        m_impl->Release();
        return reason;
    }
    if (m_impl->sink->state() == QAudio::StoppedState) {
        m_impl->Release();
        return "the sound device did not start";
    }
    m_impl->timer.start();
    return {};
}

void CAudioOutput::Stop() {
    m_impl->Release();
}

bool CAudioOutput::Active() const {
    return m_impl->sink != nullptr;
}

std::uint64_t CAudioOutput::PulledFrames() const {
    return m_impl->device ? m_impl->device->Pulled() : 0;
}

std::uint64_t CAudioOutput::PlayedFrames() const {
    return m_impl->Played();
}

void CAudioOutput::OnFinished(std::function<void()> finished) {
    m_impl->finished = std::move(finished);
}

void CAudioOutput::OnTick(std::function<void()> tick) {
    m_impl->tick = std::move(tick);
}

std::string CAudioOutput::FailureReason() const {
    return m_impl->failure;
}

bool SoundSystemWasOpened() {
    return g_soundSystemOpened.load();
}

} // namespace kestrin
