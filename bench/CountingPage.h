#pragma once
// A page for the benchmarks: takes every report, as the result pages do,
// without a view, and counts them.
#include "src/IRecoverCallback.h"

class CountingPage : public IRecoverCallback {
public:
    void OnBegin() override { m_reports = 0; }
    void OnEnd() override {}
    void OnSize(RecoverType, unsigned long long) override {}
    void OnReceive(RecoverType, IDataChunk*, unsigned long long, unsigned long long) override
    {
        ++m_reports;
    }
    void OnError(const char*) override {}
    TNotifyResult OnNotify(TNotifyMode, const char*) override { return TNotifyResult(0); }

    unsigned long long m_reports = 0;
};
