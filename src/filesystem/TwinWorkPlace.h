#pragma once
// Where the metadata writer has its helper write into a twin. First a folder of the write's own
// beside the twin (TWIN "._d_", or a random name of that kind where someone took that one ahead),
// made and then used only through a descriptor opened without following links and checked as this
// user's new private folder (the very folder made, this user's, mode 0700, empty, on the twin's
// file system), so that no rename or link of another user's can lead a file of the person's
// elsewhere. The twin's folder is held by a path descriptor, which needs no right to list it. The
// write's folder holds the twin's work copy (a JPEG's or PNG's, which the toolkit rewrites whole)
// or a link to the twin (a TIFF's, written in place), under the twin's own name. Where that folder
// or the link cannot be had (a name taken ahead each time, a mode or a link the file system does
// not give), the write works beside the twin: its work copy under a name of its own (TWIN "._w_",
// or a random one where that is taken), or the TIFF itself. A mode the file system cannot set is no
// failure.

#include <string>
#include <string_view>

namespace oru::filesystem {

class TwinWorkPlace
{
public:
    enum Kind
    {
        // A copy of the twin, which the writer renames over it.
        Copy,
        // The twin itself, written in place.
        InPlace,
    };

    // Makes the place for one write of `twin` at once; ready() tells whether it could.
    TwinWorkPlace(const std::string& twin, Kind kind);
    // Removes the folder or the work copy, with what the toolkit left in it or beside it.
    ~TwinWorkPlace();
    TwinWorkPlace(const TwinWorkPlace&) = delete;
    TwinWorkPlace& operator=(const TwinWorkPlace&) = delete;

    // Whether the file to write is there; else error() is why no way worked (an errno value).
    bool ready() const { return _error == 0; }
    int error() const { return _error; }
    // The folder that holds the file to write, open: the write's own, or the twin's beside it. What
    // may be written is its contents alone.
    int folder() const { return _own >= 0 ? _own : _parent; }
    bool ownFolder() const { return _own >= 0; }
    // The file's name in folder().
    const std::string& name() const { return _name; }
    // The file's path, for where no descriptor can serve; it may be longer than a path can be.
    std::string path() const;
    // Puts what was written in the twin's place: the work copy, or the file the toolkit made in the
    // link's place; nothing for a twin written where it is. 0, else the errno value.
    int replaceTwin();

private:
    bool tryOwnFolder(Kind kind);
    void removeOwnFolder();

    std::string _twin, _twinName, _name, _ownName;
    int _parent = -1;
    int _source = -1;
    int _own = -1;
    int _error = 0;
    Kind _kind;
    bool _placed = false;
};

// Writes `bytes` as the contents of the file `path` anew: a new file beside it under a name of its
// own (PATH "._w_", or a random one where that is taken), with its mode where the file system keeps
// modes, renamed over it. 0, else the errno value, and the file stays as it was.
int rewriteTwin(const std::string& path, std::string_view bytes);

} // namespace oru::filesystem
