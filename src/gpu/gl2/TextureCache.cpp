/*
 * Keeps GL textures alive after release so that a later request for the same target, size, format
 * and mipmap flag can take one over instead of allocating. Release moves a texture from the used
 * map to the back of the free list, and a matching request moves it back again. The byte total
 * covers both collections, so it changes when GL storage is made or deleted, not when a texture
 * changes hands. Creating, releasing and flushing belong on the GL thread; the mutex guards the
 * collections, whose nodes are allocated outside it.
 */
#include "gpu/gl2/TextureCache.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/GLUtil.h"
#include "gpu/gl2/glw.h"
#include "memory/NewHandler.h"
#include "util/ScopeGuard.h"

#include <GL/glew.h>
#include <sys/mman.h>

#include <new>

namespace oru::gpu {

namespace {

using UsedMap = std::map<std::uint32_t, CachedTexture>;

// Map nodes are allocated before the lock is taken: an allocation that fails under the lock
// would run the texture new handler, which frees textures through this same lock.
UsedMap::node_type makeUsedNode()
{
    UsedMap spare;
    // Key 0 is a placeholder. CreateTexture writes the real key and record while the node is
    // outside a map, the one time a map key may be changed.
    spare.emplace(0u, CachedTexture());
    return spare.extract(spare.begin());
}

// Stands for a test of free address space: commit and release at once.
bool probeAllocation(std::uint64_t bytes)
{
    if (bytes == 0)
        return true;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, bytes);
    return true;
}

void deleteTexture(std::uint32_t id)
{
    GLuint name = id;
    glDeleteTextures(1, &name);
}

} // namespace

TextureCache::TextureCache(std::uint64_t maxBytes, std::uint64_t maxFreeTextures)
    : max_bytes_(maxBytes), max_free_textures_(maxFreeTextures)
{
}

TextureCache::~TextureCache()
{
    // Flush takes the mutex itself, so it runs before the lock here. Textures still in use are
    // dropped from the map without deleting their GL names.
    Flush();
    sync::ScopedLock lock(mutex_);
    used_textures_.clear();
}

std::uint64_t TextureCache::byteSize(const math::Vec2i& size, imaging::PixelFormat format, bool mipmap)
{
    if (format == imaging::PfInvalid)
        return 0;
    // Widened to 64 bits before multiplying. A 256x256 image of four 8-bit channels is 262144
    // bytes; with mipmaps it counts as 13/10 of that, 340787, close to the extra third a full
    // chain takes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.x) * static_cast<std::uint64_t>(size.y) *
                                (imaging::RAW_PF_EXTRACT_BITS_PER_CHANNEL(format) / 8) *
                                imaging::RAW_PF_EXTRACT_NUM_CHANNELS(format);
    return mipmap ? bytes * 13 / 10 : bytes;
}

std::size_t TextureCache::free_count() const
{
    sync::ScopedLock lock(mutex_);
    return free_textures_.size();
}

std::size_t TextureCache::used_count() const
{
    sync::ScopedLock lock(mutex_);
    return used_textures_.size();
}

std::uint32_t TextureCache::CreateTexture(std::uint32_t target, const math::Vec2i& size,
                                          imaging::PixelFormat format, bool mipmap, bool* created)
{
    glwCheckGLThread();
    // Checked before locking: a report writes a log record, which allocates.
    ORU_ASSERT(size.x && size.y);
    UsedMap::node_type node = makeUsedNode();
    {
        sync::ScopedLock lock(mutex_);
        if (Renderer::isTextureCacheEnabled()) {
            // The search starts at the front, so the match released longest ago is taken first.
            // The match must be exact: a larger free texture is passed over.
            for (auto it = free_textures_.begin(); it != free_textures_.end(); ++it) {
                if (it->target == target && it->size == size && it->format == format &&
                    it->mipmap == mipmap) {
                    const std::uint32_t id = it->id;
                    // The record is copied out before the erase invalidates `it`. total_bytes_
                    // stays as it is, because free textures are already counted.
                    node.key() = id;
                    node.mapped() = *it;
                    free_textures_.erase(it);
                    used_textures_.insert(std::move(node));
                    if (created)
                        *created = false;
                    return id;
                }
            }
        }
        EvictFor(size, format, mipmap);
    }

    if (!TestSize(format, size)) {
        ORU_LOG(debug::LogError, "std::bad_alloc(): Proxy texture test failed (requested size (%*,%*))!") %
            size.x % size.y;
        throw std::bad_alloc();
    }

    if (created)
        *created = true;
    GLuint id = 0;
    glGenTextures(1, &id);
    ORU_ASSERT(id != 0);
    const int bindTarget = static_cast<int>(target);
    glwBindTexture(0, bindTarget, static_cast<int>(id));
    util::ScopeGuard unbind([bindTarget] { glwBindTexture(0, bindTarget, 0); });
    {
        const GLenum error = glGetError();
        ORU_ASSERT(error == 0);
    }

    const int border = GLEW_VERSION_1_2 ? 0 : 1;
    const std::uint64_t bytes = byteSize(size, format, mipmap);
    // Asks for one and a half times the estimate, 393216 bytes for a texture of 262144, and calls
    // the handler until the probe succeeds or nothing more can be freed. Giving up here is not
    // fatal; GL decides below.
    while (!probeAllocation(bytes / 2 * 3)) {
        ORU_LOG(debug::LogDebug, "Calling new handler");
        if (!memory::NewHandler::freeMemory()) {
            ORU_LOG(debug::LogDebug,
                    "New handler was unable to free enough memory. Will try to allocate the texture anyway.");
            break;
        }
    }

    const GLint internalFormat = static_cast<GLint>(glInternalFormat(format));
    const GLenum dataFormat = glFormat(format);
    const GLenum dataType = glDataType(format);
    for (;;) {
        glwTexImage2D(target, 0, internalFormat, size.x + 2 * border, size.y + 2 * border, border, dataFormat,
                      dataType, nullptr);
        if (glGetError() != GL_OUT_OF_MEMORY)
            break;
        // The handler may reenter this cache and delete free textures, so it runs with the target
        // unbound and the mutex not held. The name is bound again because the retry writes to the
        // bound texture.
        glwBindTexture(0, bindTarget, 0);
        const bool freed = memory::NewHandler::freeMemory();
        glwBindTexture(0, bindTarget, static_cast<int>(id));
        ORU_LOG(debug::LogDebug, "Called new handler after GL_OUT_OF_MEMORY");
        if (!freed) {
            ORU_LOG(debug::LogError,
                    "std::bad_alloc(): Texture creation failed due to GL_OUT_OF_MEMORY error!");
            glwBindTexture(0, bindTarget, 0);
            glDeleteTextures(1, &id);
            const GLenum error = glGetError();
            ORU_ASSERT(!error);
            throw std::bad_alloc();
        }
    }

    CachedTexture record;
    record.id = id;
    record.target = target;
    record.size = size;
    record.format = format;
    record.mipmap = mipmap;
    node.key() = id;
    node.mapped() = record;
    {
        // Inserting a ready node allocates nothing. The bytes are added with the same formula that
        // eviction and release later use to subtract them.
        sync::ScopedLock lock(mutex_);
        used_textures_.insert(std::move(node));
        total_bytes_ += bytes;
    }
    return id;
}

// Called with the mutex held. Drops the textures released longest ago: with a limit of 1000 bytes,
// 900 held and 300 wanted, they go until 700 or less remain. If the free list runs out first the
// loop stops, so textures in use can carry the total past the limit.
void TextureCache::EvictFor(const math::Vec2i& size, imaging::PixelFormat format, bool mipmap)
{
    const std::uint64_t b = byteSize(size, format, mipmap);
    while ((total_bytes_ + b > max_bytes_ && !free_textures_.empty()) ||
           free_textures_.size() > max_free_textures_) {
        const CachedTexture oldest = free_textures_.front();
        free_textures_.pop_front();
        glwCheckGLThread();
        deleteTexture(oldest.id);
        total_bytes_ -= byteSize(oldest.size, oldest.format, oldest.mipmap);
    }
}

bool TextureCache::TestSize(imaging::PixelFormat format, const math::Vec2i& size)
{
    static const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    // With this flag set, the proxy query is replaced by a comparison with the maximum texture
    // size: a limit of 4096 refuses 8192x16.
    if (systemInfo & Renderer::ProxyTextureDefect) {
        GLint test_width = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &test_width);
        const bool ok = test_width >= size.x && test_width >= size.y;
        if (!ok)
            ORU_ASSERT((test_width >= size.x) && (test_width >= size.y));
        return ok;
    }
    const GLenum dataFormat = glFormat(format);
    glwTexImage2D(GL_PROXY_TEXTURE_2D, 0, static_cast<GLint>(dataFormat), size.x, size.y, 0, dataFormat,
                  glDataType(format), nullptr);
    GLint test_width = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &test_width);
    if (test_width != 0)
        return true;
    // A size beyond the limit also raises GL_INVALID_VALUE; the refusal answers it here.
    while (glGetError() != GL_NO_ERROR) {
    }
    ORU_ASSERT(test_width != 0);
    return false;
}

void TextureCache::ReleaseTexture(std::uint32_t id)
{
    glwCheckGLThread();
    // The list node is made before locking, for the same reason as the map nodes.
    std::list<CachedTexture> spare(1);
    sync::ScopedLock lock(mutex_);
    auto it = used_textures_.find(id);
    // An id that is not in use, such as one released twice, is reported and otherwise ignored.
    if (it == used_textures_.end()) {
        ORU_ASSERT(it != used_textures_.end());
        return;
    }
    ORU_ASSERT(it->second.id == id);
    if (Renderer::isTextureCacheEnabled()) {
        spare.front() = it->second;
        // Splicing links in the prepared node without allocating. It goes to the back, so eviction
        // reaches it last. The limit on free textures is applied at the next creation that finds
        // no match.
        free_textures_.splice(free_textures_.end(), spare);
    } else {
        deleteTexture(it->second.id);
        total_bytes_ -= byteSize(it->second.size, it->second.format, it->second.mipmap);
    }
    used_textures_.erase(it);
}

// The list must already be detached from the cache, since the GL deletion runs without the lock;
// only the byte count is changed under it.
void TextureCache::deleteTextures(std::list<CachedTexture>& textures)
{
    for (const CachedTexture& t : textures) {
        deleteTexture(t.id);
        const std::uint64_t bytes = byteSize(t.size, t.format, t.mipmap);
        sync::ScopedLock lock(mutex_);
        total_bytes_ -= bytes;
    }
    textures.clear();
}

bool TextureCache::FreeUnusedTextures()
{
    glwCheckGLThread();
    std::list<CachedTexture> taken;
    {
        sync::ScopedLock lock(mutex_);
        // Swapping empties the shared list under the lock without allocating, and the GL deletions
        // follow once it is released. The result tells the new handler whether a retry is
        // worthwhile.
        taken.swap(free_textures_);
    }
    const bool any = !taken.empty();
    deleteTextures(taken);
    return any;
}

void TextureCache::Flush()
{
    glwCheckGLThread();
    std::list<CachedTexture> taken;
    std::size_t freeCount = 0, usedCount = 0;
    {
        sync::ScopedLock lock(mutex_);
        freeCount = free_textures_.size();
        usedCount = used_textures_.size();
        taken.swap(free_textures_);
    }
    // Logged outside the lock: the record allocates.
    ORU_LOG(debug::LogDebug, "Texture cache: free %*, used %*") % freeCount % usedCount;
    deleteTextures(taken);
}

} // namespace oru::gpu
