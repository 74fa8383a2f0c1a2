#pragma once
// What the GUI-blocking performer drives while a job runs: any modal progress display. exec returns
// only after finish, and finish is called from a main-thread call while exec's loop runs.

#include "text/FastString.h"
#include "util/Signal.h"

namespace oru::guiext {

class IProgressDialog
{
public:
    IProgressDialog() = default;
    IProgressDialog(const IProgressDialog&) = delete;
    IProgressDialog& operator=(const IProgressDialog&) = delete;
    virtual ~IProgressDialog() = default;

    virtual void setProgressAndText(int percent, const text::FastString& text) = 0;
    virtual void setTitle(const text::FastString& title) = 0;
    virtual void setText(const text::FastString& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void setIndeterminate(int indeterminate) = 0;
    // Two flags without a fixed meaning; the performer passes false and true.
    virtual void setReservedFlagA(bool flag) = 0;
    virtual void setReservedFlagB(bool flag) = 0;
    // Runs the dialog modally; the GUI thread keeps serving main-thread calls meanwhile.
    virtual void exec() = 0;
    // Ends what exec started; returns the implementation's previous running state.
    virtual int finish() = 0;

    // An implementation may emit it; the performer relays it.
    util::Signal<> _signal{"IProgressDialog"};
};

} // namespace oru::guiext
