#pragma once
// Everything the tool knows during a run: the eight-stage biquad cascade and how many stages
// are in use, the last computed frequency response, the sampling frequency and chart ranges,
// what the window shows, the header fields and samples of the loaded WAV file, and the
// layout numbers of the wave charts.
//
// The window's view derives from this class and so holds these members and operations
// directly; nothing here needs a window, only a path and the state. Nothing is saved or
// restored: every object starts from the defaults set by the constructor.
//
// Stage s (0..7) is element s of the five coefficient arrays, with the transfer function
//   (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2);
// the cascade is stages 0 .. m_nStages - 1 in order.
//
// Invariants kept by every operation:
// - m_fMax == m_fs / 2.0;
// - m_fs and m_nSamplesPerSec are separate: the wave reader sets both, the sampling
//   frequency setting changes m_fs (and m_fMax) only;
// - m_pInL/m_pInR hold m_nSampleCount samples exactly when m_bInAlloc is 1, and
//   m_pOutL/m_pOutR hold m_nSampleCount + 1000 samples, the last 1000 zero, exactly when
//   m_bOutAlloc is 1 (after a filtering run for the current wave);
// - the four flags m_bCoeffLoaded, m_bWaveLoaded, m_bInAlloc, m_bOutAlloc go from 0 to 1
//   once and never back.

#include "SampleArray.h"

#include <cstdint>
#include <string>

namespace kestrin {

inline constexpr int kStageCount = 8;
inline constexpr int kMaxCoefficients = 5 * kStageCount;
inline constexpr int kResponsePoints = 360;   // points computed, one turn of the circle
inline constexpr int kResponseCapacity = 400; // size of the response arrays
inline constexpr int kOutputMargin = 1000;    // zero entries behind every filtered channel

enum class CoeffStatus {
    Ok,         // at least one number was read
    CannotOpen, // the path could not be opened; the state is unchanged
    NoNumber,   // the file holds no number: eight pass-through stages, one stage in use
    ReadError   // reading failed part-way; the numbers before the failure stand
};

struct CoeffLoadResult {
    CoeffStatus status = CoeffStatus::Ok;
    std::string message; // empty for Ok; otherwise one line naming the path and the cause
    bool Ok() const { return status == CoeffStatus::Ok; }
};

// Outcome of reading a WAV file. Anything but Ok leaves the previous wave, its header
// fields and the flags as they were (the exact rules are with ReadWave's implementation).
enum class WaveStatus {
    Ok,
    CannotOpen,  // the path could not be opened for reading
    ReadError,   // the system reported an error while reading
    NoDataChunk, // the file ends before a "data" chunk
    BadLayout,   // the header gives no usable layout (channels, bits, sizes)
    Unsupported, // a layout the tool does not handle (see ReadWave)
    OutOfMemory  // the sample arrays could not be allocated
};

struct WaveReadResult {
    WaveStatus status = WaveStatus::Ok;
    std::string message; // empty for Ok; otherwise one line naming the path and the cause
    bool Ok() const { return status == WaveStatus::Ok; }
};

// Outcome of writing the filtered wave.
enum class WriteStatus {
    Ok,
    CannotOpen,     // the path cannot be opened for writing; nothing was written
    WriteFailed,    // writing or closing failed; the file that stood at the path is intact
    NothingToWrite, // no wave has been read (or no filtered output exists for it)
    Unsupported     // the wave's layout cannot be written faithfully
};

struct WaveWriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string message;
    bool Ok() const { return status == WriteStatus::Ok; }
};

class CByteSource;

class CAnalysisState {
public:
    CAnalysisState();
    virtual ~CAnalysisState() = default;
    CAnalysisState(const CAnalysisState&) = delete;
    CAnalysisState& operator=(const CAnalysisState&) = delete;

    // Coefficient file reader. Opens the path as text; when it cannot, nothing changes.
    // Otherwise resets all eight stages to pass-through (a0 = 1, the rest 0), then reads up
    // to 40 numbers as the C library's "%f" reads a float (in the "C" locale), number n
    // going to field n mod 5 (a0 a1 a2 b1 b2) of stage n / 5, widened from float to double.
    // Reading stops at the end of the file or at text that is not a number. m_nStages
    // becomes ceil(n / 5), or 1 when the file holds no number. The window ignores the
    // result; the command line reports it.
    CoeffLoadResult LoadCoefficients(const std::string& path);
    CoeffLoadResult LoadCoefficients(CByteSource& source, const std::string& name);

    // Frequency response of stages 0 .. m_nStages - 1 at the 360 points
    // w(j) = j * m_pi / 180 + 0.001 rad per sample: gain in dB and phase in rad, each the
    // sum over the stages (the phase of each stage folded into (-pi/2, pi/2) by the
    // one-argument arctangent). Writes gain[0..359] and phase[0..359] only; both need room
    // for 360 values. Poles and zeros on the grid give +-inf or NaN, never a trap.
    void ComputeResponse(double* gain, double* phase) const;

    // Wave file reader: reads the PCM WAV file at the path into the header members, m_fs and
    // m_fMax, the wave-chart scale and the input sample arrays; sets m_bWaveLoaded.
    WaveReadResult ReadWave(const std::string& path);
    WaveReadResult ReadWave(CByteSource& source, const std::string& name);
    // (Re)allocates m_pInL and m_pInR as m_nSampleCount zeros each; false when out of memory.
    bool AllocInput();

    // Cascade filter: runs both input channels through stages 0 .. m_nStages - 1 from rest
    // and leaves the result, clipped once to the bit depth's symmetric full scale, in
    // m_pOutL and m_pOutR (m_nSampleCount + 1000 entries, the last 1000 zero). Requires a
    // loaded wave. Returns false when memory ran out; the previous output then stays.
    bool FilterWave();
    // (Re)allocates m_pOutL and m_pOutR as m_nSampleCount + 1000 zeros; false when out of memory.
    bool AllocOutput();

    // Wave file writer: the filtered samples with a canonical 44-byte header carrying the
    // header fields as read. Written beside the path and moved over it only when complete.
    WaveWriteResult WriteWave(const std::string& path);

    // ----- the analysis state; names, types and order are fixed -----
    int m_bInAlloc;
    int m_bOutAlloc;
    CSampleArray m_pInL;  // input samples, first channel (the only one of a mono file)
    CSampleArray m_pInR;  // input samples, second channel (zeros for a mono file)
    CSampleArray m_pOutL; // filtered samples, first channel
    CSampleArray m_pOutR; // filtered samples, second channel
    int m_nWavePoints;    // samples a wave chart shows
    int m_nWaveStep;      // logical units between neighbouring samples in a wave chart
    int m_nWaveStartPct;  // first sample shown, in percent of m_nSampleCount
    int m_nWaveAmp;       // sample value at a wave chart's upper edge
    std::int16_t m_nChannels;
    std::int32_t m_nSamplesPerSec; // Hz, as read from the WAV file
    std::int16_t m_nBitsPerSample;
    std::int32_t m_nDataSize; // bytes of sample data
    std::int16_t m_nBlockAlign;
    std::int16_t m_nBytesPerSample;
    std::int32_t m_nAvgBytesPerSec;
    std::int32_t m_nSampleCount; // frames: samples per channel
    int m_nDispMode;             // 0 response, 1 coefficient table, other: input/output waves
    int m_bCoeffLoaded;
    int m_bWaveLoaded;
    std::string m_strCoeffFile; // path of the coefficient file (narrow, as given)
    double m_a0[kStageCount];
    double m_a1[kStageCount];
    double m_a2[kStageCount];
    double m_b1[kStageCount];
    double m_b2[kStageCount];
    double m_gainDb[kResponseCapacity];   // dB per response point
    double m_phaseRad[kResponseCapacity]; // rad per response point
    double m_gainRange;                   // dB spanned by the gain chart
    double m_gainOffset;                  // dB at the gain chart's reference line
    double m_fMax;                        // Hz at the right end of the response chart
    double m_coeffRange;                  // kept for the range dialog; nothing draws with it
    int m_nStages;                        // stages in use, counted from stage 0
    double m_pi;                          // 3.14159, the angle constant of the response grid
    double m_fs;                          // Hz, for the response chart and the wave labels
};

// Sets every stage of the arrays to pass-through: a0 = 1, a1 = a2 = b1 = b2 = 0.
void ResetToPassThrough(CAnalysisState& state);

} // namespace kestrin
