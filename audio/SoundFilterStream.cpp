#include "SoundFilterStream.h"

#include "SoundFileWriter.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <sndfile.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

bool Writable(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ||
           sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
           sub == SF_FORMAT_DOUBLE;
}

// The encoding nearest to the input's that plain PCM or float offers.
int NearestEncoding(const SoundFileFormat& input) {
    if (Writable(input.code)) {
        return input.code & SF_FORMAT_SUBMASK;
    }
    if (input.Kind() == SampleKind::Float) {
        return SF_FORMAT_FLOAT;
    }
    const int bits = input.IntegerBits();
    return bits <= 16 ? SF_FORMAT_PCM_16 : bits <= 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
}

// 8-bit PCM is unsigned in WAV and its kin, signed elsewhere.
int EightBitFor(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                   major == SF_FORMAT_W64
               ? SF_FORMAT_PCM_U8
               : SF_FORMAT_PCM_S8;
}

} // namespace

OutputFormatChoice ResolveOutputFormat(const SoundFileFormat& input,
                                       const SoundFilterOptions& options) {
    SoundFileFormat out = input;
    out.frames.reset();
    int major = options.container.value_or(input.code & SF_FORMAT_TYPEMASK);
    if (options.container && major == SF_FORMAT_WAV && input.channels > 2) {
        major = SF_FORMAT_WAVEX; // more than two channels want their speaker positions told
    }
    int sub = options.sampleFormat.value_or(NearestEncoding(input));
    if (!options.sampleFormat && major == SF_FORMAT_FLAC &&
        !CanWrite(major | sub, out.channels, out.samplesPerSec)) {
        // FLAC holds integers up to 24 bits: a wider or float input, asked into FLAC, takes 24.
        sub = SF_FORMAT_PCM_24;
    }
    if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8) {
        sub = EightBitFor(major);
    }
    out.code = major | sub;
    if (!options.container && !CanWrite(out.code, out.channels, out.samplesPerSec)) {
        // A container libsndfile reads but does not write with these samples: WAV, which
        // takes every channel count, width and rate.
        out.code = (out.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                   (sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : sub);
    }
    if (!CanWrite(out.code, out.channels, out.samplesPerSec)) {
        return {std::nullopt, out.ContainerName() + " cannot hold " + std::to_string(out.channels) +
                                  " channels of " + out.SampleFormatName() + " samples at " +
                                  std::to_string(out.samplesPerSec) + " Hz"};
    }
    return {out, {}};
}

namespace {

// Blocks shorter than this are worked on the calling thread: the hand-over would cost more
// than the work it moves.
constexpr std::size_t kBesideFrames = 1024;

// Work on blocks beside the calling thread, in the order they are submitted, round kSlots
// slots: while the caller reads block k + 2 and writes block k, the worker has block k + 1.
// Without a thread (short blocks, one hardware thread, none to be had), a block is worked
// where it is submitted: the same calls in the same order either way.
class CBlockWorker {
public:
    static constexpr std::size_t kSlots = 3;

    CBlockWorker(std::function<void(std::size_t)> work, bool beside) : m_work(std::move(work)) {
        if (!beside || std::thread::hardware_concurrency() < 2) {
            return;
        }
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: every block is worked where it is submitted.
        }
    }
    ~CBlockWorker() {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_moved.notify_all();
            m_thread.join();
        }
    }
    CBlockWorker(const CBlockWorker&) = delete;
    CBlockWorker& operator=(const CBlockWorker&) = delete;

    std::size_t Producing() const { return m_submitted % kSlots; }
    bool Full() const { return m_submitted - m_released == kSlots; }
    bool Pending() const { return m_released < m_submitted; }

    void Submit() {
        if (!m_thread.joinable()) {
            m_work(m_submitted % kSlots);
            ++m_submitted;
            ++m_worked;
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_submitted;
        }
        m_moved.notify_all();
    }

    // The oldest submitted block's slot, once worked. Requires Pending().
    std::size_t Ready() {
        if (m_thread.joinable()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_moved.wait(lock, [this] { return m_worked > m_released; });
        }
        return m_released % kSlots;
    }
    void Release() { ++m_released; }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_moved.wait(lock, [this] { return m_stop || m_worked < m_submitted; });
            if (m_worked == m_submitted) {
                return; // stopped, nothing left
            }
            const std::size_t slot = m_worked % kSlots;
            lock.unlock();
            m_work(slot);
            lock.lock();
            ++m_worked;
            m_moved.notify_all();
        }
    }

    std::function<void(std::size_t)> m_work;
    // Blocks submitted, worked and released; the worker reads m_submitted and writes
    // m_worked under the mutex.
    std::uint64_t m_submitted = 0;
    std::uint64_t m_worked = 0;
    std::uint64_t m_released = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::thread m_thread;
};

// One block on its way: as read, in planes through the cascade, and as the output's samples.
struct StreamSlot {
    SoundFrameBlock read;
    std::vector<double> planes;      // one channel after the other, blockFrames each
    std::vector<double> interleaved; // the filtered frames in the file's order
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    std::vector<std::uint8_t> packed;
};

} // namespace

SoundStreamResult FilterSoundStream(CSoundFileReader& reader, const SoundFileFormat& output,
                                    const CascadeCoefficients& cascade,
                                    const SoundFilterOptions& options, CByteSink& sink,
                                    const std::string& outName, std::size_t blockFrames) {
    blockFrames = std::max<std::size_t>(blockFrames, 1);
    const SoundFileFormat& input = reader.Format();
    CSoundFileWriter writer;
    if (!writer.Open(sink, output, reader.ChannelMap(), outName)) {
        return {false, writer.FailureMessage(), {}};
    }
    const auto channels = static_cast<std::size_t>(input.channels);
    const std::size_t pairs = (channels + 1) / 2;
    const CascadeCoefficients& coeffs = cascade; // a job clips nothing: the quantizer clips
    std::vector<CascadeState> states(pairs);
    const Quantization mode = options.quantization.value_or(DefaultQuantization(output));
    CSampleQuantizer quantizer(input, output, mode, options.ditherSeed);
    const bool integerOut = output.Kind() == SampleKind::Integer;
    const bool floatOut = (output.code & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    const std::size_t packedBytes = integerOut ? writer.PackedSampleBytes() : 0;

    std::vector<StreamSlot> slots(CBlockWorker::kSlots);
    for (StreamSlot& slot : slots) {
        slot.planes.resize(blockFrames * channels);
        slot.interleaved.resize(blockFrames * channels);
        if (integerOut) {
            slot.ints.resize(blockFrames * channels);
            slot.packed.resize(blockFrames * channels * packedBytes +
                               CSoundFileWriter::kPackPadding);
        } else if (floatOut) {
            slot.floats.resize(blockFrames * channels);
        }
    }

    const auto run = [&](std::vector<double>& planes, std::size_t n) {
        for (std::size_t p = 0; p < pairs; ++p) {
            CascadeJob job;
            static_cast<CascadeCoefficients&>(job) = coeffs;
            const std::size_t c = 2 * p;
            job.channels = c + 1 < channels ? 2 : 1;
            for (int k = 0; k < job.channels; ++k) {
                double* plane = planes.data() + (c + static_cast<std::size_t>(k)) * blockFrames;
                job.in[k] = plane;
                job.out[k] = plane; // in place
            }
            job.n = n;
            FilterBlock(job, states[p]);
        }
    };
    if (options.zeroState) {
        // Two frames of silence before the first: the recursion's first step is then frame 0.
        std::vector<double>& planes = slots[0].planes;
        std::fill(planes.begin(), planes.end(), 0.0);
        run(planes, std::min<std::size_t>(2, blockFrames));
        if (blockFrames < 2) {
            std::fill(planes.begin(), planes.end(), 0.0);
            run(planes, 1);
        }
    }

    // What the worker does to a block: everything between the reading and the writing, so
    // that the calling thread is left with libsndfile's reads and writes (and, for the
    // codecs, their decoding and encoding).
    SoundStatistics quantized; // the worker's, read once it has stopped working
    const auto work = [&](std::size_t index) {
        StreamSlot& slot = slots[index];
        const std::size_t n = slot.read.frames;
        reader.Unpack(slot.read, slot.planes.data(), 1, blockFrames);
        run(slot.planes, n);
        for (std::size_t c = 0; c < channels; ++c) {
            const double* plane = slot.planes.data() + c * blockFrames;
            double* out = slot.interleaved.data() + c;
            for (std::size_t f = 0; f < n; ++f) {
                out[f * channels] = plane[f];
            }
        }
        if (integerOut) {
            quantizer.ToIntegers(slot.interleaved.data(), n * channels, slot.ints.data(),
                                 quantized);
            if (packedBytes != 0) {
                writer.PackIntegers(slot.ints.data(), n * channels, slot.packed.data());
            }
        } else if (floatOut) {
            quantizer.ToFloats(slot.interleaved.data(), n * channels, slot.floats.data(),
                               quantized);
        } else {
            quantizer.ToDoubles(slot.interleaved.data(), n * channels, slot.interleaved.data(),
                                quantized);
        }
    };
    std::uint64_t written = 0;
    const auto write = [&](StreamSlot& slot) {
        const std::size_t n = slot.read.frames;
        written += n;
        if (packedBytes != 0) {
            return writer.WritePacked(slot.packed.data(), n);
        }
        if (integerOut) {
            return writer.WriteIntegers(slot.ints.data(), n);
        }
        if (floatOut) {
            return writer.WriteFloats(slot.floats.data(), n);
        }
        return writer.WriteDoubles(slot.interleaved.data(), n);
    };

    CBlockWorker worker(work, blockFrames >= kBesideFrames);
    // Writes the oldest block once worked; the blocks before a failed read are written (and
    // a failure of theirs told) first, as when every block is written before the next read.
    const auto writeOldest = [&] {
        const bool ok = write(slots[worker.Ready()]);
        worker.Release();
        return ok;
    };
    for (;;) {
        if (worker.Full() && !writeOldest()) {
            return {false, writer.FailureMessage(), {}};
        }
        StreamSlot& slot = slots[worker.Producing()];
        const std::size_t n = reader.ReadBlock(slot.read, blockFrames);
        if (reader.Failed()) {
            while (worker.Pending()) {
                if (!writeOldest()) {
                    return {false, writer.FailureMessage(), {}};
                }
            }
            return {false, reader.FailureMessage(), {}};
        }
        if (n == 0) {
            break;
        }
        worker.Submit();
    }
    while (worker.Pending()) {
        if (!writeOldest()) {
            return {false, writer.FailureMessage(), {}};
        }
    }
    if (!writer.Close()) {
        return {false, writer.FailureMessage(), {}};
    }
    SoundStreamResult result;
    result.stats = quantized;
    result.stats.clip.frames = written;
    return result;
}

} // namespace kestrin
