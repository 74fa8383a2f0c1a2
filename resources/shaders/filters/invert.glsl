// Colour inversion of the source image; alpha is kept.
uniform sampler2D source;
uniform vec2 sourceSize;

void main()
{
    vec4 c = texelAt(source, gl_TexCoord[0].xy, sourceSize);
    gl_FragColor = vec4(vec3(1.0) - c.rgb, c.a);
}
