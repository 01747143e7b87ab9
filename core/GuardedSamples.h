#pragma once
// One channel of the analysis state's samples: a CSampleArray that nobody outside the state
// can see half-filtered.
//
// The paint fills only the head of the output and leaves the rest owed in the state's
// COutputLedger. Every access through this class settles that debt first where it matters:
// - an output array settles on every access to its samples, reading or writing;
// - an input array settles before it can be written (the owed job reads it); reading it
//   through a const reference does not.
// A non-const access may write, so it also makes the output unknown to the ledger: the next
// filtering then runs instead of keeping the samples as they are. Read through a const
// reference (std::as_const) where nothing is written, so that no filtering is repeated.
//
// size() and Allocated() never settle: the debt changes samples, never the length.
// Only CAnalysisState, which owns the arrays, reaches them without settling (to fill the
// head it draws, and to put new arrays in place, handing the old ones to the ledger).

#include "OutputLedger.h"
#include "SampleArray.h"

#include <cstddef>
#include <span>

namespace kestrin {

class CAnalysisState;

class CGuardedSamples {
public:
    enum class Role { Input, Output };

    CGuardedSamples(COutputLedger& ledger, Role role) : m_ledger(&ledger), m_role(role) {}
    CGuardedSamples(const CGuardedSamples&) = delete;
    CGuardedSamples& operator=(const CGuardedSamples&) = delete;

    bool Allocated() const { return m_samples.Allocated(); }
    std::size_t size() const { return m_samples.size(); }

    const double* data() const { return Read().data(); }
    std::span<const double> span() const { return Read().span(); }
    const double& operator[](std::size_t i) const { return Read()[i]; }
    // The settled array, for whatever takes a CSampleArray.
    operator const CSampleArray&() const { return Read(); }

    double* data() { return Write().data(); }
    std::span<double> span() { return Write().span(); }
    double& operator[](std::size_t i) { return Write()[i]; }

    // As CSampleArray's, after settling.
    bool Allocate(std::size_t count) { return Write().Allocate(count); }
    void Release() { Write().Release(); }

private:
    friend class CAnalysisState;

    const CSampleArray& Read() const {
        if (m_role == Role::Output) {
            m_ledger->Settle();
        }
        return m_samples;
    }
    CSampleArray& Write() {
        m_ledger->Unvouch();
        return m_samples;
    }

    // The state's own access: no settling.
    CSampleArray& Raw() { return m_samples; }
    const CSampleArray& Raw() const { return m_samples; }

    // Puts a new array in place. An output's debt is dropped with the old array; an old
    // input goes to the ledger, which keeps it while the owed job still reads it.
    void Replace(CSampleArray&& fresh);

    COutputLedger* m_ledger;
    Role m_role;
    CSampleArray m_samples;
};

} // namespace kestrin
