/*
 * Lets textures be used as the target or source of GL rendering. The static bind is the usual way
 * in: it gets an object from the cache, binds it, attaches the textures, selects the draw buffers
 * and checks that GL accepts the result. The cache and the record of bound objects are shared by
 * the whole process and mirror the state of one GL context, so bindings have to go through this
 * class to keep the record true. Attaching and detaching work on the object bound at the time, so
 * binding comes first.
 */
#include "gpu/gl2/FramebufferObject.h"

#include "assert/Assert.h"
#include "container/LRUCache.h"
#include "debug/Log.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "gpu/gl2/Report.h"
#include "gpu/gl2/TextureGL.h"
#include "imaging/ImagingException.h"
#include "text/FastString.h"
#include "text/Format.h"

#include <GL/glew.h>

namespace oru::gpu {

// Compares the same fields as operator==, so two keys rank equal here exactly when they are equal
// there. The attachment count weighs most: one target of 512 by 512 sorts before two of 64 by 64.
bool operator<(const FBOKey& a, const FBOKey& b)
{
    if (a.targetCount != b.targetCount)
        return a.targetCount < b.targetCount;
    if (a.texSize.x != b.texSize.x)
        return a.texSize.x < b.texSize.x;
    if (a.texSize.y != b.texSize.y)
        return a.texSize.y < b.texSize.y;
    if (a.pixelFormat != b.pixelFormat)
        return a.pixelFormat < b.pixelFormat;
    return a.bind < b.bind;
}

namespace {

using FboPtr = util::SharedPtr<FramebufferObject>;

// Indexed by the binding point, which is why validBind guards its use. The pointers own their
// objects, so a bound one outlives clearCache.
FboPtr s_fboCurrent[2];
container::LRUCache<FBOKey, FboPtr> s_fboCache(FramebufferObject::kCacheSize);

bool validBind(int bind)
{
    return bind == FBO_Bind_Draw || bind == FBO_Bind_Read;
}

GLenum glBindPoint(FBOBindType bind)
{
    return bind == FBO_Bind_Draw ? GL_FRAMEBUFFER_EXT : GL_READ_FRAMEBUFFER_EXT;
}

// Without a renderer there are no capability bits, and bind and get then return an empty pointer.
int rendererSystemInfo()
{
    util::SharedPtr<Renderer> r = renderer();
    return r ? r->getSystemInfo() : 0;
}

} // namespace

FramebufferObject::FramebufferObject(math::Vec2i texSize, imaging::PixelFormat format, FBOBindType bind,
                                     std::uint32_t fbo, int targetCount)
    : _texSize(texSize), _pixelFormat(format), _bind(bind), _targetCount(targetCount), _fbo(fbo),
      _attachments(targetCount > 0 ? static_cast<std::size_t>(targetCount) : 0)
{
    ORU_ASSERT(_bind == FBO_Bind_Draw || _bind == FBO_Bind_Read);
    // Name 0 asks for a new GL object, which needs a current context; any other name is taken over
    // from a recycled object.
    if (_fbo == 0) {
        GLuint name = 0;
        glGenFramebuffersEXT(1, &name);
        _fbo = name;
        ORU_ASSERT(_fbo);
    }
}

FramebufferObject::~FramebufferObject() = default;

FboPtr FramebufferObject::create(math::Vec2i texSize, imaging::PixelFormat format, FBOBindType bind,
                                 std::uint32_t fbo, int targetCount)
{
    FboPtr p(new FramebufferObject(texSize, format, bind, fbo, targetCount));
    // Kept weak, so the object does not keep itself alive. The member bind uses it to record a
    // shared pointer to the object, so objects have to be made here and not by the bare
    // constructor.
    p->_selfRef = p;
    return p;
}

FboPtr FramebufferObject::bind(const util::SharedPtr<Texture>& target, FBOBindType bind)
{
    return FramebufferObject::bind(std::vector<util::SharedPtr<Texture>>{target}, bind);
}

FboPtr FramebufferObject::bind(const std::vector<util::SharedPtr<Texture>>& targets, FBOBindType bind)
{
    if (!ORU_VERIFY(!targets.empty()) || !targets[0])
        return {};
    if (targets.size() > 1 && bind != FBO_Bind_Draw)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(targets.size() == 1 || bind == FBO_Bind_Draw));
    if (targets.size() > 1 && !GLEW_ARB_draw_buffers)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(targets.size() == 1 || GLEW_ARB_draw_buffers));
    // Read once, on the first call that gets this far, and kept from then on, so the renderer has
    // to exist by that time.
    static const int systembits = rendererSystemInfo();
    if (!(systembits & Renderer::FrameBufferObjectBit))
        return {};
    if (bind == FBO_Bind_Read && !(systembits & Renderer::FBOReadback))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((bind != FBO_Bind_Read) ||
                                               (systembits & oru::gpu::Renderer::FBOReadback)));
    const util::SharedPtr<Texture>& first = targets[0];
    // The key is built from the first target alone; the others are expected to match it in size
    // and format.
    FboPtr fbo = get(first->texSize(), first->pixelFormat(), bind, static_cast<int>(targets.size()));
    if (!fbo)
        return fbo;
    // Sampling a texture while rendering into it is undefined in GL, so no texture unit may still
    // hold one of the targets.
    glwUnbindTextures(0, kMaxTexUnits);
    fbo->bind();
    for (std::size_t i = 0; i < targets.size(); ++i)
        fbo->attach(targets[i], static_cast<int>(i));
    if (bind == FBO_Bind_Draw && GLEW_ARB_draw_buffers) {
        std::vector<GLenum> buffers(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            buffers[i] = GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(i);
        // Three targets select attachments 0 to 2. The choice is stored in the GL object, and a
        // recycled name may carry that of a former owner with another count, so it is set for a
        // single target too.
        glDrawBuffersARB(static_cast<GLsizei>(buffers.size()), buffers.data());
    }
    if (!fbo->checkStatus()) {
        const std::string text = (text::makeStringBufferFormat("Could not bind texture {%*@(%*,%*)}!")
                                  % imaging::pixelFormatToString(first->pixelFormat()) % first->size().x
                                  % first->size().y)
                                     .str()
                                     .toStdString();
        ORU_LOG(debug::LogCritical, "%*") % text;
        // Has to come before unbind, because detach acts on the object that is bound.
        fbo->detach(0);
        unbind(bind);
        throw imaging::ImagingException(3, text);
    }
    return fbo;
}

FboPtr FramebufferObject::get(math::Vec2i texSize, imaging::PixelFormat format, FBOBindType bind, int targetCount)
{
    ORU_ASSERT(targetCount > 0);
    if (targetCount < 1)
        targetCount = 1;
    if (!(rendererSystemInfo() & Renderer::FrameBufferObjectBit))
        return {};
    const FBOKey key{texSize, format, bind, targetCount};
    if (FboPtr* hit = s_fboCache.find(key)) {
        s_fboCache.touch(key);
        return *hit;
    }
    // Every entry costs 1, so the cost is the number of objects, and a new GL name is made only
    // for the first 15.
    if (s_fboCache.costs() < static_cast<std::uint64_t>(kCacheSize)) {
        FboPtr fbo = create(texSize, format, bind, 0, targetCount);
        s_fboCache.insert(key, fbo, 1);
        return fbo;
    }
    // Full: the bound objects must not be the ones recycled.
    touch(s_fboCurrent[FBO_Bind_Draw]);
    touch(s_fboCurrent[FBO_Bind_Read]);
    if (s_fboCache.table().empty()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_list.size()));
        return {};
    }
    // The touches above moved the bound objects away from the front, where the least recently used
    // entry stands. The pointer is a copy, so the old object lives until this method returns even
    // if its entry goes.
    const FboPtr old = s_fboCache.table().begin()->value;
    if (old->getAttachment(0))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!oldentry.second->getAttachment(0)));
    if (getBoundFBO(FBO_Bind_Draw) == old || getBoundFBO(FBO_Bind_Read) == old)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(getBoundFBO(FBO_Bind_Draw) != oldentry.second &&
                                               getBoundFBO(FBO_Bind_Read) != oldentry.second));
    // The old object is left with name 0, so two objects do not own the same GL name.
    const std::uint32_t name = old->takeFBO();
    ORU_ASSERT(name);
    FboPtr fbo = create(texSize, format, bind, name, targetCount);
    s_fboCache.insert(key, fbo, 1);
    return fbo;
}

FboPtr FramebufferObject::getBoundFBO(FBOBindType bind)
{
    if (!ORU_VERIFY(bind == FBO_Bind_Draw || bind == FBO_Bind_Read))
        return {};
    // Answers from the record, without asking GL.
    return s_fboCurrent[bind];
}

void FramebufferObject::unbind(FBOBindType bind)
{
    if (!ORU_VERIFY(bind == FBO_Bind_Draw || bind == FBO_Bind_Read))
        return;
    glwBindFramebuffer(0, bind);
    s_fboCurrent[bind].reset();
}

void FramebufferObject::clearCache()
{
    s_fboCache.clear();
}

void FramebufferObject::forgetBindings()
{
    s_fboCurrent[FBO_Bind_Draw].reset();
    s_fboCurrent[FBO_Bind_Read].reset();
}

std::size_t FramebufferObject::cacheSize()
{
    return s_fboCache.size();
}

void FramebufferObject::touch(const FboPtr& fbo)
{
    if (!fbo)
        return;
    const FBOKey key = fbo->key();
    FboPtr* found = s_fboCache.find(key);
    if (found)
        s_fboCache.touch(key);
    // The entry under the object's key has to be this very object; another one there would mean
    // that the cache had replaced it while it was still bound.
    if (!found || *found != fbo)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(fboDst == fbo));
}

void FramebufferObject::bind()
{
    ORU_ASSERT(_fbo);
    if (!validBind(_bind))
        return;
    glwBindFramebuffer(static_cast<int>(_fbo), _bind);
    s_fboCurrent[_bind] = selfRef();
}

void FramebufferObject::attach(const util::SharedPtr<Texture>& texture, int index)
{
    if (!ORU_VERIFY(index >= 0 && index < _targetCount))
        return;
    if (!(_fbo && validBind(_bind) && s_fboCurrent[_bind] == selfRef()))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_fbo && s_fboCurrent[_bind] == selfRef()));
    if (!texture) {
        detach(index);
        return;
    }
    // The slot shares ownership, so the texture stays alive for as long as it is attached.
    _attachments[static_cast<std::size_t>(index)] = texture;
    auto* gl = dynamic_cast<TextureGL*>(texture.get());
    if (!validBind(_bind) || !gl) {
        ORU_ASSERT(0);
        return;
    }
    glFramebufferTexture2DEXT(glBindPoint(_bind), GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(index),
                              gl->target(), gl->id(), 0);
}

void FramebufferObject::detach(int index)
{
    if (!_fbo || index < 0 || index >= _targetCount) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_fbo && index < _targetCount));
        if (index < 0 || index >= _targetCount)
            return;
    }
    util::SharedPtr<Texture>& slot = _attachments[static_cast<std::size_t>(index)];
    // An empty slot returns before the binding is checked, so detachAll may run on an unbound
    // object that has no attachments.
    if (!slot)
        return;
    if (!(validBind(_bind) && s_fboCurrent[_bind] == selfRef()))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(s_fboCurrent[_bind] == selfRef()));
    auto* gl = dynamic_cast<TextureGL*>(slot.get());
    if (validBind(_bind))
        glFramebufferTexture2DEXT(glBindPoint(_bind), GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(index),
                                  gl ? gl->target() : GL_TEXTURE_2D, 0, 0);
    // Released only after GL has let go of it, since this may be the last reference to the
    // texture.
    slot.reset();
}

void FramebufferObject::detachAll()
{
    for (int i = 0; i < _targetCount; ++i)
        detach(i);
}

util::SharedPtr<Texture> FramebufferObject::getAttachment(int index) const
{
    if (index < 0 || index >= _targetCount)
        return {};
    return _attachments[static_cast<std::size_t>(index)];
}

bool FramebufferObject::checkStatus()
{
    ORU_ASSERT(_fbo);
    GLenum status = 0;
    // GL checks whatever is bound at the binding point, so this object has to be bound first. With
    // an invalid binding point the status stays 0 and the check fails.
    if (validBind(_bind))
        status = glCheckFramebufferStatusEXT(glBindPoint(_bind));
    else
        ORU_ASSERT(0);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    ::oru::assertionFailed(ORU_ASSERT_TEXT(status == GLW_FRAMEBUFFER_COMPLETE));
    ORU_LOG(debug::LogCritical, "Check FBO status returned: %*") % static_cast<unsigned>(status);
    return false;
}

std::uint32_t FramebufferObject::takeFBO()
{
    ORU_ASSERT(_fbo);
    const std::uint32_t name = _fbo;
    // From here on the object must not be bound or attached to; its name belongs to the caller.
    _fbo = 0;
    return name;
}

} // namespace oru::gpu
