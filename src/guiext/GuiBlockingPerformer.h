#pragma once
// Runs one long job on a worker while the GUI thread keeps serving events behind a progress
// dialog, reached through the process's single instance. Declared here as far as the texture maps
// need it; the image widgets' subsystem implements it.

#include "assert/Assert.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::guiext {

class GuiBlockingPerformer
{
public:
    using Ptr = util::SharedPtr<GuiBlockingPerformer>;

    GuiBlockingPerformer() = default;
    GuiBlockingPerformer(const GuiBlockingPerformer&) = delete;
    GuiBlockingPerformer& operator=(const GuiBlockingPerformer&) = delete;
    virtual ~GuiBlockingPerformer() = default;

    // Empty (with an assertion) when none is registered.
    static Ptr instance()
    {
        Ptr p = slot();
        const bool s_guiBlockingPerformer = !p.isNull();
        ORU_ASSERT(s_guiBlockingPerformer);
        return p;
    }
    static void setInstance(const Ptr& performer) { slot() = performer; }

    // GUI thread only: returns when the job has ended and throws what the job threw.
    virtual void perform(double waitSeconds, const util::Function0<void>& job, const text::FastString& message,
                         const text::FastString& title) = 0;
    // Integer percent of the fraction, truncated.
    virtual void setProgress(double fraction) = 0;
    virtual void setText(const text::FastString& message) = 0;

    template <class T>
    T performWithResult(double waitSeconds, const util::Function0<T>& job, const text::FastString& message,
                        const text::FastString& title)
    {
        T result{};
        perform(waitSeconds, [&result, &job] { result = job(); }, message, title);
        return result;
    }

private:
    static Ptr& slot()
    {
        static Ptr s_guiBlockingPerformer;
        return s_guiBlockingPerformer;
    }
};

} // namespace oru::guiext
