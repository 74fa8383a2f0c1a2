/*
 * Runs a shader program as an image filter, tile by tile. The shared base keeps one program per
 * number of bound textures, together with the defines and uniform bindings, under one mutex. The
 * two filter classes create image sources that check tile sizes against the GPU and make the
 * tasks; one finds its source areas through the generic patch tiling, the other through a border
 * around each rectangle. A task fetches the program, renders into the destination tile's texture
 * target and draws one rectangle per item. Invalidating a filter drops its programs, so the next
 * task compiles again.
 */
#include "filtering/ShaderFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/SourceSizes.h"
#include "gpu/DrawTypes.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/TextureOperator.h"
#include "imaging/ImagingException.h"
#include "text/Format.h"

#include <string>

namespace oru::filtering {

namespace {

// The renderer's largest texture; without a renderer nothing is too large.
math::Vec2i maxTextureSize()
{
    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    return r ? r->getMaxTextureSize() : math::Vec2i(INT32_MAX, INT32_MAX);
}

// Reports through the assertion alone; checkTileSizes repeats the test with an exception when tile
// jobs are created.
void checkConstructionTileSize(const math::Vec2i& tileSize)
{
    const math::Vec2i maxSize = maxTextureSize();
    if (!(tileSize.x <= maxSize.x && tileSize.y <= maxSize.y))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(tileSize.x <= maxTextureSize.x && tileSize.y <= maxTextureSize.y));
}

// Every texture a tile job binds or renders into must fit the GPU: the destination tiles and every
// source's tiles.
void checkTileSizes(const math::Vec2i& destination, const std::vector<math::Vec2i>& sources)
{
    const math::Vec2i maxSize = maxTextureSize();
    auto check = [&](const math::Vec2i& size, const std::string& name) {
        if (size.x <= maxSize.x && size.y <= maxSize.y)
            return;
        // An 8192 x 8192 tile of the second source against a limit of 4096 reads "Tile size (8192,
        // 8192) for source Source1 exceeds max texture size (4096, 4096)".
        text::FormatStream f =
            text::makeStringBufferFormat("Tile size (%*, %*) for source %* exceeds max texture size (%*, %*)");
        f = f % size.x % size.y % name % maxSize.x % maxSize.y;
        const std::string message = f.str().toStdString();
        ORU_LOG(debug::LogError, "%*") % message;
        ORU_ASSERT(false);
        throw imaging::ImagingException(2, message);
    };
    check(destination, "Destination");
    for (size_t i = 0; i < sources.size(); ++i)
        check(sources[i], "Source" + std::to_string(i));
}

gpu::Vec2f vec2(double x, double y) { return gpu::Vec2f(float(x), float(y)); }

// The result stays null when the tile supplies no texture; compute then falls back to the
// renderer's default one.
util::SharedPtr<gpu::Texture> nativeTexture(const imaging::ImageTile::Ptr& tile)
{
    util::SharedPtr<gpu::Texture> texture;
    tile->getNativeData(text::FastString(gpu::NativeTextureTypeName), &texture);
    return texture;
}

// A uniform's name with a number: prefix, k, suffix. Built by appending: for `"S" + std::to_string(k)`
// GCC 12 reports overlaps and overflows inside libstdc++'s insert at the front of the temporary,
// where none can be.
std::string numberedName(const char* prefix, uint64_t k, const char* suffix = "")
{
    std::string name(prefix);
    name += std::to_string(k);
    name += suffix;
    return name;
}

} // namespace

// --- ShaderFilterBase

ShaderFilterBase::ShaderFilterBase(const std::string& shaderKey) : _shaderKey(shaderKey) {}

ShaderFilterBase::~ShaderFilterBase() = default;

// The cast works on the complete object, so it finds a FilterData base that the concrete filter
// brings in beside this class, and gives null when there is none.
const FilterData* ShaderFilterBase::declarations() const
{
    return dynamic_cast<const FilterData*>(this);
}

void ShaderFilterBase::setShaderProperty(const std::string& name, int32_t value)
{
    sync::ScopedLock lock(_mutex);
    // Defines become part of the program text when it is compiled, so properties belong before the
    // first compilation. The check accepts an empty map or one whose entry 0 holds no program.
    const auto zero = _shaderMap.find(0);
    if (!(_shaderMap.size() == 0 || (zero != _shaderMap.end() && !zero->second)))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(
            _shaderMap.size() == 0 || (_shaderMap.find(0) != _shaderMap.end() && !_shaderMap.find(0)->second)));
    // This empty entry lets later calls pass the check above; emplace leaves an existing one
    // alone. programCount counts it too.
    _shaderMap.emplace(0, util::SharedPtr<gpu::Shader>());
    _shaderProperties[name] = value;
}

int32_t ShaderFilterBase::getShaderProperty(const std::string& name) const
{
    sync::ScopedLock lock(_mutex);
    const auto it = _shaderProperties.find(name);
    if (it == _shaderProperties.end()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_shaderProperties.find(propertyName) != _shaderProperties.end()));
        return -1;
    }
    return it->second;
}

void ShaderFilterBase::addUniformParameter(const std::string& uniform, const text::FastString& parameter,
                                           const Converter& converter, int32_t components)
{
    // Zero asks for the component count the parameter was declared with, so the parameter has to
    // be declared first; otherwise nothing is bound. A caller that passes 1 to 4 may leave the
    // parameter name empty, and the converter then starts from zeros.
    if (components == 0) {
        ORU_ASSERT_MSG(parameter.length(), "parameter.length()");
        const FilterData* data = declarations();
        const int32_t index = data && parameter.length() ? data->parameterIndex(parameter) : -1;
        if (!(index >= 0)) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(index >= 0));
            return;
        }
        components = int32_t(data->parameterInfo(index)->components);
    }
    ORU_ASSERT(components <= 4);
    sync::ScopedLock lock(_mutex);
    // The count is part of the key, and compute picks the uniform's type from it.
    _uniformBindings.emplace(BindingKey(components, uniform),
                             UniformBinding{parameter, converter ? converter : Converter(&ShaderFilterBase::identity)});
}

// Returns a copy, so compute can run the converters without holding the mutex.
ShaderFilterBase::BindingMap ShaderFilterBase::uniformBindings() const
{
    sync::ScopedLock lock(_mutex);
    return _uniformBindings;
}

std::string ShaderFilterBase::programHeader(uint64_t sourceCount) const
{
    std::string defines;
    {
        sync::ScopedLock lock(_mutex);
        for (const auto& [name, value] : _shaderProperties)
            defines += "\n#define " + name + " " + std::to_string(value);
    }
    // With two bound textures and a property GAIN set to 3 the result is "#define SOURCECOUNT 2",
    // a line break, and "#define GAIN 3".
    return "#define SOURCECOUNT " + std::to_string(sourceCount) + defines;
}

void ShaderFilterBase::compileProgram(uint64_t sourceCount)
{
    {
        sync::ScopedLock lock(_mutex);
        if (_shaderMap.find(sourceCount) != _shaderMap.end())
            ::oru::assertionFailed(ORU_ASSERT_TEXT(_shaderMap.find(srccount) == _shaderMap.end()));
    }
    // programHeader takes the mutex itself, and creating a shader can be slow, so neither happens
    // under the lock.
    const std::string header = programHeader(sourceCount);
    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    util::SharedPtr<gpu::Shader> program = r ? r->createShader(_shaderKey, header) : util::SharedPtr<gpu::Shader>();
    sync::ScopedLock lock(_mutex);
    // A failed compilation is stored as well: programFor then returns null without trying again
    // until dropPrograms empties the map.
    _shaderMap[sourceCount] = program;
}

util::SharedPtr<gpu::Shader> ShaderFilterBase::programFor(uint64_t sourceCount)
{
    {
        sync::ScopedLock lock(_mutex);
        const auto it = _shaderMap.find(sourceCount);
        if (it != _shaderMap.end())
            return it->second;
    }
    compileProgram(sourceCount);
    sync::ScopedLock lock(_mutex);
    return _shaderMap[sourceCount];
}

size_t ShaderFilterBase::programCount() const
{
    sync::ScopedLock lock(_mutex);
    return _shaderMap.size();
}

void ShaderFilterBase::dropPrograms()
{
    // Properties and bindings stay, so the next compilation uses the current defines. A task
    // already drawing keeps its program through its own shared pointer.
    sync::ScopedLock lock(_mutex);
    _shaderMap.clear();
}

// --- ShaderFilterTask

void ShaderFilterTask::compute(const imaging::ImageTile::Ptr& destinationTile,
                               const std::vector<imaging::ImageTile::Ptr>& sourceTiles, const FilterData& filterData)
{
    // The tiles become the list of item 0; further items count as having none.
    compute(destinationTile, std::vector<std::vector<imaging::ImageTile::Ptr>>{sourceTiles}, filterData);
}

void ShaderFilterTask::compute(const imaging::ImageTile::Ptr& destinationTile,
                               const std::vector<std::vector<imaging::ImageTile::Ptr>>& sourceTiles,
                               const FilterData& filterData)
{
    const uint64_t n = filterData.sourceCount();
    ORU_ASSERT_MSG(n > 0, "source_count > 0");

    const FilterImageSource::PreprocessDataPtr ppdata = preprocessData();
    // The pointer identifies the data, so the texture tile is looked up again only when another
    // object arrives. Data that is not ShaderPreprocessData leaves the tile null and adds no
    // texture.
    if (ppdata != _preprocessData) {
        _preprocessData = ppdata;
        const auto* shaderData = dynamic_cast<const ShaderPreprocessData*>(ppdata.get());
        _preprocessTile = shaderData ? shaderData->preprocessDataTile() : imaging::ImageTile::Ptr();
        if (shaderData)
            ORU_ASSERT_MSG(_preprocessTile && _preprocessTile->valid(), "ppdata->preprocessDataTile()->valid()");
    }
    // The preprocess tile takes the slot after the sources: with two sources it is S2, and the
    // program is compiled with SOURCECOUNT 3.
    const uint64_t bound = _preprocessTile ? n + 1 : n;

    util::SharedPtr<gpu::Shader> program;
    ShaderFilterBase::BindingMap bindings;
    std::string shaderKey;
    Filter* filter = nullptr;
    {
        util::SharedPtr<Filter> locked = filterReference()->lock();
        filter = locked.get();
        auto* sfilter = dynamic_cast<ShaderFilterBase*>(locked.get());
        if (!sfilter) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(sfilter));
            throw imaging::ImagingException(2, "Could not compile & link shader for: ");
        }
        shaderKey = sfilter->shaderKey();
        program = sfilter->programFor(bound);
        if (!program) {
            text::FormatStream f = text::makeStringBufferFormat("Could not compile & link shader for: %*");
            f = f % shaderKey;
            throw imaging::ImagingException(2, f.str().toStdString());
        }
        bindings = sfilter->uniformBindings();
    }

    gpu::TextureOperator* opPtr = nullptr;
    util::SharedPtr<gpu::TextureTarget> target;
    {
        // The destination's pixels live in a texture render target.
        destinationTile->getNativeDataTarget(text::FastString(gpu::NativeTextureTargetTypeName), &target);
    }
    if (!target)
        throw imaging::ImagingException(2, "Could not create the render target for: " + shaderKey);

    // Item 0 must exist; its rectangle only initialises the operator, and the loop below sets each
    // item's own before drawing.
    gpu::TextureOperator op(target, info(0).dstRect);
    opPtr = &op;
    op.setShader(program);

    for (const auto& [key, binding] : bindings) {
        ShaderFilterBase::Values values{0, 0, 0, 0};
        if (binding.parameter.length())
            if (const float* v = filterData.parameterValues(binding.parameter))
                for (int c = 0; c < 4; ++c)
                    values[size_t(c)] = v[c];
        // The converter also runs for a binding with no parameter and can compute the uniform from
        // the task and filter data alone. Bindings are evaluated once, so the values hold for
        // every item of this task.
        const ShaderFilterBase::Values u =
            binding.converter ? binding.converter(values, *this, filterData) : ShaderFilterBase::Values{0, 0, 0, 0};
        switch (key.first) {
        case 1: op.setUniform(key.second, u[0]); break;
        case 2: op.setUniform(key.second, gpu::Vec2f(u[0], u[1])); break;
        case 3: op.setUniform(key.second, gpu::Vec3f(u[0], u[1], u[2])); break;
        case 4: op.setUniform(key.second, gpu::Vec4f(u[0], u[1], u[2], u[3])); break;
        default: ORU_ASSERT(false); break;
        }
    }

    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    util::SharedPtr<gpu::Drawer> drawer = op.beginRender();
    // Ends the render and lets the samplers go on every way out.
    struct RenderScope
    {
        gpu::TextureOperator* op;
        uint64_t bound;
        // The scope is declared after op and drawer and so is destroyed before them, which means
        // the operator still exists here. This also covers the throw inside the loop when no
        // texture can be bound.
        ~RenderScope()
        {
            op->endRender();
            for (uint64_t k = 0; k < bound; ++k)
                op->setUniform(numberedName("S", k), util::SharedPtr<gpu::Texture>());
        }
    } scope{opPtr, bound};

    for (size_t i = 0; i < itemCount(); ++i) {
        const TiledFilter::SubItem& item = info(i);
        std::vector<math::Vec2i> imageSizes(n, math::Vec2i(0, 0));
        for (size_t j = 0; j < n && j < item.sources.size(); ++j)
            if (item.sources[j].used && item.sources[j].image)
                imageSizes[j] = item.sources[j].image->size();
        // dstRect is relative to the tile, and tilePos moves it into the whole image: (0, 0)-(256,
        // 256) in a tile at (512, 0) becomes (512, 0)-(768, 256).
        const math::Recti outRect(item.dstRect.mins + item.tilePos, item.dstRect.maxs + item.tilePos);

        for (uint64_t k = 0; k < bound; ++k) {
            util::SharedPtr<gpu::Texture> texture;
            math::Vec2i origin(0, 0);
            math::Vec2i imageSize(0, 0);
            if (k < n) {
                const bool used = filter->usesSource(filterData, imageSizes, int32_t(k));
                const imaging::ImageTile::Ptr srctile =
                    i < sourceTiles.size() && k < sourceTiles[i].size() ? sourceTiles[i][k] : imaging::ImageTile::Ptr();
                if (used && srctile) {
                    texture = nativeTexture(srctile);
                    if (k < item.sources.size())
                        origin = item.sources[k].tile.mins;
                } else if (used) {
                    // A used source may come without a tile only if this rectangle reads nothing
                    // from it. The static cast relies on tasks being created by tiled image
                    // sources, as both createTask methods do.
                    auto* tiled = static_cast<TiledFilter::ImageSource*>(imageSource());
                    if (!(tiled->getInputRect(filterData, tiled->sourceSizes(), int32_t(k), outRect).empty()))
                        ::oru::assertionFailed(ORU_ASSERT_TEXT(
                            srctile || subTileInfo.destinationSource->getInputRect(fData, sourceSizes, i, outRect)
                                           .empty()));
                }
                imageSize = imageSizes[k];
            } else {
                texture = nativeTexture(_preprocessTile);
                if (texture)
                    imageSize = texture->size();
            }
            // Every slot below bound gets a texture, because the program was compiled for that
            // count; unused sources receive the default one.
            if (!texture)
                texture = r ? r->getDefaultTexture() : util::SharedPtr<gpu::Texture>();
            if (!texture)
                throw imaging::ImagingException(2, "No texture to bind for: " + shaderKey);

            const math::Vec2i T = texture->texSize();
            const math::Vec2i S = texture->size();
            const std::string idx = numberedName("[", k, "]");
            op.setUniform(numberedName("S", k), texture);
            // An image position p maps to p * scale + trans = (p - origin) / T. With origin 512
            // and T 1024, x = 768 gives 0.25.
            op.setUniform("source_scale" + idx, vec2(1.0 / T.x, 1.0 / T.y));
            op.setUniform("source_trans" + idx, vec2(-double(origin.x) / T.x, -double(origin.y) / T.y));
            op.setUniform("source_delta" + idx, vec2(1.0 / T.x, 1.0 / T.y));
            op.setUniform("source_res" + idx, vec2(S.x, S.y));
            // source_res describes the bound texture, image_res the whole source image it belongs
            // to; for the preprocess tile both are the texture's size.
            op.setUniform("image_res" + idx, vec2(imageSize.x, imageSize.y));
        }

        op._hasTexCoordRect = true;
        // Texture coordinates are given in image pixels, while setSubrect places the quad in tile
        // pixels. For the tile at (512, 0) the quad covers x from 0 to 256 but carries 512 to 768,
        // which source_scale and source_trans can turn into each source's own coordinates.
        op._texCoordRect[0] = float(outRect.mins.x);
        op._texCoordRect[1] = float(outRect.mins.y);
        op._texCoordRect[2] = float(outRect.maxs.x);
        op._texCoordRect[3] = float(outRect.maxs.y);
        op.setSubrect(item.dstRect);
        op.apply(drawer);
        destinationTile->setNativeData(text::FastString(gpu::NativeTextureTargetTypeName), &target);
    }
}

// --- ShaderFilterGT

ShaderFilterGT::ShaderFilterGT(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat)
    : GenericTiledFilter(0, cacheTiles), ShaderFilterBase(shaderKey), _pixelFormat(pixelFormat)
{
}

imaging::Image::Ptr ShaderFilterGT::createImageSource(const ImageList& sources)
{
    const std::vector<math::Vec2i> sizes = sizesOf(sources);
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), _pixelFormat);
    return imaging::Image::create(source->selfPointer());
}

void ShaderFilterGT::invalidate()
{
    // Dropped first, so work that starts once Filter::invalidate has run does not pick up an old
    // program.
    dropPrograms();
    Filter::invalidate();
}

math::Vec2i ShaderFilterGT::maxTileSize(const std::vector<math::Vec2i>&) const
{
    return imaging::ImageSource::gpuTileSize();
}

ShaderFilterGT::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                         const Filter::ImageList& sources, const math::Vec2i& tileSize,
                                         imaging::PixelFormat pixelFormat)
    : GenericTiledFilter::ImageSource(filter, size, sources, tileSize, pixelFormat, TaskPerTile)
{
    checkConstructionTileSize(tileSize);
}

FilterTask::Ptr ShaderFilterGT::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new ShaderFilterTask(this, static_cast<const TiledFilter::TaskInfo&>(info)));
}

imaging::TileSupplier ShaderFilterGT::ImageSource::createTileJobs(std::int32_t column, std::int32_t row,
                                                                  thread::JobSet& dependencies,
                                                                  thread::JobQueue::Set& existingJobs)
{
    std::vector<math::Vec2i> sourceTileSizes;
    for (size_t i = 0; i < _sources.size(); ++i)
        sourceTileSizes.push_back(regionLayout(i).tileSize);
    // Checked before the base class schedules anything, so a tile that is too large throws with
    // dependencies and existingJobs still untouched by this call.
    checkTileSizes(_layout.tileSize, sourceTileSizes);
    return GenericTiledFilter::ImageSource::createTileJobs(column, row, dependencies, existingJobs);
}

// --- ShaderFilter

ShaderFilter::ShaderFilter(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat)
    : BorderTiledFilter(0, cacheTiles), ShaderFilterBase(shaderKey), _pixelFormat(pixelFormat)
{
}

ShaderFilter::ImageSource* ShaderFilter::newImageSource(const math::Vec2i& size, const ImageList& sources,
                                                        const math::Vec2i& tileSize)
{
    return new ImageSource(selfReference(), size, sources, tileSize, _pixelFormat);
}

imaging::Image::Ptr ShaderFilter::createImageSource(const ImageList& sources)
{
    const std::vector<math::Vec2i> sizes = sizesOf(sources);
    ImageSource* source = newImageSource(resultSize(sizes), sources, maxTileSize(sizes));
    return imaging::Image::create(source->selfPointer());
}

void ShaderFilter::invalidate()
{
    dropPrograms();
    Filter::invalidate();
}

math::Vec2i ShaderFilter::maxTileSize(const std::vector<math::Vec2i>&) const
{
    return imaging::ImageSource::gpuTileSize();
}

ShaderFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                       const Filter::ImageList& sources, const math::Vec2i& tileSize,
                                       imaging::PixelFormat pixelFormat)
    : BorderTiledFilter::ImageSource(filter, size, sources, tileSize, pixelFormat, TaskPerTile)
{
    checkConstructionTileSize(tileSize);
}

FilterTask::Ptr ShaderFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new ShaderFilterTask(this, static_cast<const TiledFilter::TaskInfo&>(info)));
}

math::Recti ShaderFilter::ImageSource::getOutputRect(const FilterData& data, const std::vector<math::Vec2i>&, int32_t,
                                                     const math::Recti& sourceRect)
{
    // The border shrinks the rectangle on each side, leaving the pixels whose whole neighbourhood
    // lies in the source area: with border (2, 2), (0, 0)-(100, 100) gives (2, 2)-(98, 98). The
    // source index is ignored, so the same border applies to each source.
    const math::Vec2i b = border(data);
    return math::Recti(sourceRect.mins + b, sourceRect.maxs - b);
}

math::Recti ShaderFilter::ImageSource::getInputRect(const FilterData& data, const std::vector<math::Vec2i>&, int32_t,
                                                    const math::Recti& destinationRect)
{
    // The inverse of getOutputRect: (2, 2)-(98, 98) needs (0, 0)-(100, 100). Nothing is clipped
    // here, so a rectangle starting at the image's origin yields negative coordinates.
    const math::Vec2i b = border(data);
    return math::Recti(destinationRect.mins - b, destinationRect.maxs + b);
}

imaging::TileSupplier ShaderFilter::ImageSource::createTileJobs(std::int32_t column, std::int32_t row,
                                                                thread::JobSet& dependencies,
                                                                thread::JobQueue::Set& existingJobs)
{
    std::vector<math::Vec2i> sourceTileSizes;
    for (size_t i = 0; i < _sources.size(); ++i)
        sourceTileSizes.push_back(regionLayout(i).tileSize);
    // The sources' tiles matter as much as the destination's, because each one is bound as a
    // texture of its own while drawing.
    checkTileSizes(_layout.tileSize, sourceTileSizes);
    return BorderTiledFilter::ImageSource::createTileJobs(column, row, dependencies, existingJobs);
}

} // namespace oru::filtering
