// Test program of the shader filter tests: the (2 RADIUS + 1)^2 box mean of S0 times "gain", alpha
// kept. SHOW 1 writes the first source's translation and scale instead, SHOW 2 the last bound
// texture's translation, its texel at (0.5, 0.5) and its width.
uniform sampler2D S0;
#if SOURCECOUNT > 1
uniform sampler2D S1;
#endif
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 source_delta[SOURCECOUNT];
uniform vec2 source_res[SOURCECOUNT];
uniform vec2 image_res[SOURCECOUNT];
uniform float gain;

void main()
{
    vec2 p = gl_TexCoord[0].xy;
#if SHOW == 1
    gl_FragColor = vec4(source_trans[0], source_scale[0] * source_res[0]);
#elif SHOW == 2
    gl_FragColor = vec4(source_trans[SOURCECOUNT - 1], texture2D(S1, vec2(0.5)).r + image_res[SOURCECOUNT - 1].x,
                        source_res[SOURCECOUNT - 1].x);
#else
    vec2 t = p * source_scale[0] + source_trans[0];
    vec4 sum = vec4(0.0);
    for (int dy = -RADIUS; dy <= RADIUS; ++dy)
        for (int dx = -RADIUS; dx <= RADIUS; ++dx)
            sum += texture2D(S0, t + vec2(float(dx), float(dy)) * source_delta[0]);
    vec4 c = sum / float((2 * RADIUS + 1) * (2 * RADIUS + 1));
    gl_FragColor = vec4(clamp(c.rgb * gain, 0.0, 1.0), c.a);
#endif
}
