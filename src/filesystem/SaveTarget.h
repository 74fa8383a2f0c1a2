#pragma once
// Every saver of every program saves this way: to a temporary twin beside the target, with the
// target's extension, that replaces the target only once complete and on disk, so that a failed,
// cancelled or interrupted save leaves the old file as it was. A twin is named
// ".NAME.saving-PID-R.EXT", R a random number (nobody can take a save's names ahead of it), with NAME
// cut and marked by a digest of the file's name where the folder's limit on names asks for it. Each
// save holds a lock on its twin while it lives, so that a save can tell the twins that saves of the
// same file left behind when killed from those still being written, in any process anywhere. In a
// folder that cannot be listed, where those twins cannot be found by name, each save records its
// twin (TwinRecords.h). Nothing here waits for a lock: a lock someone else holds is only ever tested.

#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace oru::filesystem {

class TwinRecord;

// For a program's main, once before its threads start: on SIGINT, SIGTERM, SIGHUP and SIGQUIT the
// twins of saves in flight are removed and the program then dies of that signal, as it would
// unhandled. A signal the program was started with ignored stays ignored; one it was started with
// blocked is taken. Such a signal that comes before the program has ended, while main returns or
// calls exit, ends it too, not the status. Libraries never call it: where nobody did, the next save
// of a file clears the twins a killed save of it left.
void removeSaveTwinsOnSignals();
// Removes the twins of the saves in flight: async-signal-safe, for a program's own signal handler.
void removeSaveTwinsInFlight();
// A plug-in loaded into the program keeps copies of its own of this module, with saves in flight
// of its own: the signals above run `removeInFlight` (async-signal-safe, as removeSaveTwinsInFlight)
// too, from now on. False when no more can be taken; a function given twice runs once.
bool alsoRemoveOnSignals(void (*removeInFlight)());
// Removes the twins of `target` that saves killed outright left behind (nobody holds their lock):
// only this user's regular files named exactly as `target`'s twins. Every save does it on its way in.
void removeStaleSaveTwins(const std::string& target);

// A twin's companions go with it: the metadata writer's work copy of it (TWIN "._w_") and the XMP
// toolkit's temporary files beside either (NAME "._00_", NAME "._01_").
inline constexpr const char* kTwinWorkCopySuffix = "._w_";
// The metadata writer's folder of its own for one write (TWIN "._d_"), which nothing else shares: it
// holds the twin's work copy or a link to the twin under the twin's own name, and the XMP toolkit's
// temporary files beside that (NAME "._00_", NAME "._01_"). It goes with the twin too.
inline constexpr const char* kTwinWorkFolderSuffix = "._d_";
// The name of a companion of the twin named `twinName` (a name, not a path): its work copy ('w') or
// its folder ('d'). Attempt 0 gives the name above; each later one a name of its own with six random
// hexadecimal digits (TWIN "._w" R "_", TWIN "._d" R "_"), for when someone took the name ahead.
std::string twinCompanionName(const std::string& twinName, char kind, unsigned attempt);
void removeSaveTwinCompanions(const std::string& twin);

// The companion of a live save's twin that the metadata writer works in, told to the twin's signal
// cleanup while it lives: a file or a folder (`inside`: the twin's name, which the folder holds with
// the toolkit's files) named `name` in the folder open as `parent`. The descriptors stay open until
// forgetSaveTwinCompanion. Nothing is kept for a twin that is no save's in flight.
void noteSaveTwinCompanion(const std::string& twin, int parent, const std::string& name, int folder,
                           const std::string& inside);
// The writer's folder `name` in `parent` just made, `made` its status, before it is open: the
// signal cleanup removes what stands under that name only while it is that folder.
void noteSaveTwinFolderMade(const std::string& twin, int parent, const std::string& name,
                            const struct stat& made, const std::string& inside);
void forgetSaveTwinCompanion(const std::string& twin);

class SaveTarget
{
public:
    // The twin is made with `mode` (less the umask), the mode the target gets.
    explicit SaveTarget(const std::string& target, unsigned mode = 0666);
    // Removes the twin unless committed.
    ~SaveTarget();
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    const std::string& twinPath() const { return _twin; }
    // The twin, open for writing from its start (-1 unless created()); the save keeps it open.
    int fd() const { return _fd; }
    // Locks the twin again after a writer put a new file under its name (the metadata toolkit
    // writes the file anew beside it and renames it over): until then other saves see it as dead.
    void relock();
    // Whether the twin exists as a new, empty file of this save; else error() says why not (the
    // folder is missing or cannot be written) and commit() fails.
    bool created() const { return _created; }
    // Has what the twin holds so far put on disk by a thread of the save's own and returns without
    // waiting: a large file handed on this way while it is written leaves commit() only its last part
    // to wait for. Failures show in commit().
    void startWriteback();
    // Puts the twin's bytes on disk and renames it over the target; false (twin removed, target
    // untouched) when either fails, with the cause in error().
    bool commit();
    // The errno text of the failed commit.
    std::string error() const;
    // Why the twin could not be made or committed, an errno value (0 when it was).
    int errorNumber() const { return _error; }
    // The twin's disk stopped answering: the removal of the uncommitted twin and the close of its
    // descriptors, which would wait on that disk for as long, are done by a thread that nobody waits
    // for. Where none can be had they are left: the next save of the file clears the twin once this
    // program, and its lock on it, are gone.
    void leaveToItsDisk() { _leftToItsDisk = true; }

private:
    // Takes what `left` holds, which then holds nothing.
    SaveTarget(SaveTarget&& left) noexcept;
    class Flusher;
    // Stops the flusher; false when one of its syncs failed, with the cause in _error.
    bool stopFlusher();

    std::unique_ptr<Flusher> _flusher;
    // Held while the twin lives in a folder that cannot be listed.
    std::unique_ptr<TwinRecord> _record;
    std::string _target;
    std::string _twin;
    int _slot = -1;
    // The twin's folder, a path descriptor (-1 where it could not be had).
    int _folder = -1;
    // Open while the twin lives: it holds the twin's lock.
    int _fd = -1;
    int _error = 0;
    bool _created = false;
    bool _committed = false;
    bool _leftToItsDisk = false;
};

// How a save of bytes went: `error` is 0 when the file holds them, else the errno value of what
// failed, and the file is as it was; `twinMade` tells a save that could not begin (a folder missing
// or not writable) from one that failed on its way.
struct SavedFile
{
    int error = 0;
    bool twinMade = false;
    explicit operator bool() const { return error == 0; }
};
// Saves `bytes` as the file `path` through a twin made with `mode` (less the umask).
SavedFile saveFile(const std::string& path, std::string_view bytes, unsigned mode = 0666);

// The text of an errno value for a message ("No space left on device").
std::string errorText(int error);
// " (No space left on device)" when `error` is a cause a write can have, else empty: for steps
// such as the metadata update that leave errno unreliable.
std::string causeOfFailedUpdate(int error);
// What stands at `path` that a save must never replace, links followed: "a folder", "a named pipe",
// "a character device", "a block device", "a socket" or "a special file"; empty when nothing is there or a
// regular file is. Only asks the file system: a named pipe is never opened (that would wait for a writer).
std::string nonFileAt(const std::string& path);

} // namespace oru::filesystem
