// Helpers shared by every filter program.
#if FRAGMENT_PROGRAM
// The texel at a pixel position of a texture of the given allocated size.
vec4 texelAt(sampler2D image, vec2 pixel, vec2 texSize)
{
    return texture2D(image, pixel / texSize);
}
#endif
