// Multiplies bin i of every column of W pixels by its centre (i + 0.5) / W; alpha becomes 1.
uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float invColumnWidth;

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 c = texture2D(S0, p * source_scale[0] + source_trans[0]);
    // p.x is the pixel centre x + 0.5 of the output image.
    gl_FragColor = vec4(c.rgb * fract(p.x * invColumnWidth), 1.0);
}
