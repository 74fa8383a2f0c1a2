#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"

#include <exception>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "debugext/BreakpadTest.h"
#include "filesystem/SaveTarget.h"
#include "plugin/common/host_integration/photoshop/RecordedSetting.h"
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"

namespace oru::varnel {
namespace {

// The host never calls the entry from two threads at once.
PhotoshopVarnel* s_instance = nullptr;

void deleteInstance()
{
    PhotoshopVarnel* instance = s_instance;
    s_instance = nullptr;
    delete instance;
}

std::int32_t dispatch(std::int16_t selector, void* paramBlock, std::intptr_t* data, std::int16_t* result)
{
    namespace ps = photoshop;
    if ((selector == 1 || selector == 2) && !s_instance) {
        ps::PhotoshopFilterRecord::Ptr record(
            new ps::PhotoshopFilterRecord(static_cast<platform::host::FilterRecord*>(paramBlock)));
        if (selector != 2 || ps::PhotoshopFilterInterface::handleIncomingState4(*record) == 0)
            s_instance = new PhotoshopVarnel(record, data, result);
    }
    if (s_instance)
        ORU_LOG(debug::LogTrace, "Photoshop: Selector %*") % int(selector);
    switch (selector) {
    case 0: {
        // About uses an instance of its own without a filter record; a host never sends it inside
        // an invocation, and one left over from an unfinished invocation goes first.
        if (s_instance) {
            ORU_LOG(debug::LogWarning, "Photoshop: About inside an unfinished invocation");
            deleteInstance();
        }
        s_instance = new PhotoshopVarnel(ps::PhotoshopFilterRecord::Ptr(), data, result);
        util::SharedPtr<ps::PhotoshopAboutRecord> about(
            new ps::PhotoshopAboutRecord(static_cast<platform::host::AboutRecord*>(paramBlock)));
        s_instance->about(about);
        deleteInstance();
        return 0;
    }
    case 1:
        return s_instance ? s_instance->parameters() : 0;
    case 2:
        return s_instance ? s_instance->prepare() : 0;
    case 3:
        return s_instance ? s_instance->start() : platform::host::kUserCancelled;
    case 4:
        return s_instance ? s_instance->continueFilter() : 0;
    case 5:
        return s_instance ? s_instance->finish() : 0;
    default:
        return 0;
    }
}

} // namespace

PhotoshopVarnel* currentFilterInstance()
{
    return s_instance;
}

} // namespace oru::varnel

extern "C" void filterMain(std::int16_t selector, void* paramBlock, std::intptr_t* data, std::int16_t* result)
{
    using namespace oru;
    std::int16_t word = 0;
    if (result)
        *result = 0;
    try {
        // The host reads only the low 16 bits of the handler's answer.
        word = std::int16_t(varnel::dispatch(selector, paramBlock, data, result ? result : &word));
    } catch (const photoshop::RecordedSettingError& e) {
        // Bad input, not a fault of the plug-in: the host is told why, and nothing more is checked.
        word = std::int16_t(photoshop::kResultException);
        if (selector != 0)
            photoshop::PhotoshopFilterRecord::setFailureText(static_cast<platform::host::FilterRecord*>(paramBlock),
                                                             e.what());
    } catch (const varnel::RunStoppedError& e) {
        // Bad input, no display or no start-up, not a fault of the plug-in: the host is told why.
        // About's block is no filter record and has no room for it.
        word = std::int16_t(photoshop::kResultException);
        if (selector != 0)
            photoshop::PhotoshopFilterRecord::setFailureText(
                static_cast<platform::host::FilterRecord*>(paramBlock), e.what());
        else
            ORU_LOG(debug::LogError, "Photoshop: %*") % e.what();
    } catch (const varnel::SettingsInUseError& e) {
        // Not a fault either: the person closes the other editor and tries again.
        ORU_LOG(debug::LogWarning, "Photoshop: %*") % e.what();
        word = std::int16_t(photoshop::kResultException);
        photoshop::PhotoshopFilterRecord::setFailureText(
            static_cast<platform::host::FilterRecord*>(paramBlock), e.what());
    } catch (const std::exception& e) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogDebug, "Photoshop: an exception occured (%*)") % e.what();
        word = std::int16_t(photoshop::kResultException);
        if (selector != 0)
            photoshop::PhotoshopFilterRecord::setFailureText(static_cast<platform::host::FilterRecord*>(paramBlock),
                                                             e.what());
    } catch (...) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogDebug, "Photoshop: an exception occured");
        word = std::int16_t(photoshop::kResultException);
    }
    if (result)
        *result = word;
    if (word == 0 && selector != 5)
        return;
    try {
        varnel::deleteInstance();
    } catch (...) {
        ORU_LOG(debug::LogError, "Photoshop: deleting the filter instance failed");
    }
    ORU_LOG(debug::LogDebug, "Photoshop: deleting filter instance (Err = %*)") % int(word);
}

extern "C" void removeSavesInFlight()
{
    oru::filesystem::removeSaveTwinsInFlight();
    // The run's crash folder, made empty at start-up, goes with the run.
    oru::debugext::BreakpadTest::removeFolderOnSignal();
}
