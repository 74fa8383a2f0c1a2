// Channel-wise quotient of two images, numerator / (denominator + 0.00001), clamped to [0, 1];
// a quotient that is not a number gives 0.
uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];

float clampedQuotient(float q)
{
    if (q >= 1.0)
        return 1.0;
    if (q >= 0.0)
        return q;
    return 0.0;
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 n = texture2D(S0, p * source_scale[0] + source_trans[0]);
    vec4 d = texture2D(S1, p * source_scale[1] + source_trans[1]);
    vec4 q = n / (d + vec4(0.00001));
    gl_FragColor = vec4(clampedQuotient(q.r), clampedQuotient(q.g), clampedQuotient(q.b), clampedQuotient(q.a));
}
