// Luma of the colour image, limited to [0, 1] as the 16-bit CPU result is, in every colour channel.
uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec3 c = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    float l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    l = l >= 0.0 ? min(l, 1.0) : 0.0;
    gl_FragColor = vec4(l, l, l, 1.0);
}
