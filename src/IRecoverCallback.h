#pragma once
// How an engine reports a scan to its page. Every call arrives on the GUI
// thread (QRecoverCallbackAdapter carries them there); while OnReceive and
// OnEnd run, the worker is blocked, so the page may read the engine's
// records without a lock.
#include "src/DataChunk.h"

class IRecoverCallback {
public:
    // No value of either is defined; a page answers OnNotify with 0.
    enum TNotifyMode : int {};
    enum TNotifyResult : int {};

    // A scan is about to start (called inside IRecoverBase::Parse).
    virtual void OnBegin() = 0;
    // A scan has ended, on every way out; sent exactly once per begin.
    virtual void OnEnd() = 0;
    // Not sent by the engines.
    virtual void OnSize(RecoverType type, unsigned long long size) = 0;
    // A record was made (chunk set) or an existing record grew (chunk null).
    // chunk points into the engine's list and is not owned by the page.
    virtual void OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                           unsigned long long total) = 0;
    // Not sent by the engines.
    virtual void OnError(const char* message) = 0;
    // Not sent by the engines.
    virtual TNotifyResult OnNotify(TNotifyMode mode, const char* text) = 0;

protected:
    // Pages are never destroyed through this interface.
    virtual ~IRecoverCallback() = default;
};
