#pragma once
// A client-side picture of a window in the screen's 32-bit pixel layout (bytes B, G, R, X), put on the
// window rectangle by rectangle. With MIT-SHM the server reads the pixels from memory shared with it;
// without it (a display on another machine, a server without the extension) they go through the
// connection. The memory is kept from frame to frame and grows only with the window.

#include <cstddef>
#include <cstdint>

namespace oru::platform::x11 {

using Hwnd = unsigned long;

class ScreenImage
{
public:
    enum class Transport
    {
        Automatic,  // shared memory where the server offers it, else the connection
        Connection, // never shared memory
    };

    explicit ScreenImage(Transport transport = Transport::Automatic);
    ~ScreenImage();
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    // Whether the screen's default visual takes B, G, R, X bytes at 32 bits a pixel, which is the
    // only layout this image writes; false without a display.
    static bool screenMatches();

    // Makes room for a window of this size. The pixels are undefined afterwards; false when no
    // memory could be had (the image is then empty).
    bool resize(int width, int height);
    int width() const { return _width; }
    int height() const { return _height; }
    // Bytes from one row to the next.
    std::size_t stride() const { return _stride; }
    // Row y of the picture, top first. Before writing, the server must be done with the last put.
    std::uint8_t* row(int y);
    // Waits until the server has read every pixel that was put: only then may they be rewritten.
    void waitForPuts();

    // Puts the rectangle (window coordinates, clipped to the image) on the window.
    void put(Hwnd window, int x, int y, int width, int height);

    bool usesSharedMemory() const { return _shm != nullptr; }

private:
    struct Shared;

    void release();
    bool allocateShared(int width, int height);
    bool allocatePlain(int width, int height);

    Transport _transport;
    int _width = 0, _height = 0;
    // Allocated size; a smaller window keeps the memory.
    int _capacityWidth = 0, _capacityHeight = 0;
    std::size_t _stride = 0;
    std::uint8_t* _pixels = nullptr;
    void* _image = nullptr; // XImage
    Shared* _shm = nullptr;
    bool _sharedFailed = false;
    bool _putPending = false;
};

} // namespace oru::platform::x11
