// Weighted sum of the bound sources, divided by the sum of the weights when "normalize" is on.
// A source with weight 0 is not read (it may be bound to the empty texture).
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float normalize;
uniform sampler2D S0;
uniform float sourceWeight0;
#if SOURCECOUNT > 1
uniform sampler2D S1;
uniform float sourceWeight1;
#endif
#if SOURCECOUNT > 2
uniform sampler2D S2;
uniform float sourceWeight2;
#endif
#if SOURCECOUNT > 3
uniform sampler2D S3;
uniform float sourceWeight3;
#endif
#if SOURCECOUNT > 4
uniform sampler2D S4;
uniform float sourceWeight4;
#endif
#if SOURCECOUNT > 5
uniform sampler2D S5;
uniform float sourceWeight5;
#endif
#if SOURCECOUNT > 6
uniform sampler2D S6;
uniform float sourceWeight6;
#endif
#if SOURCECOUNT > 7
uniform sampler2D S7;
uniform float sourceWeight7;
#endif
#if SOURCECOUNT > 8
uniform sampler2D S8;
uniform float sourceWeight8;
#endif
#if SOURCECOUNT > 9
uniform sampler2D S9;
uniform float sourceWeight9;
#endif
#if SOURCECOUNT > 10
uniform sampler2D S10;
uniform float sourceWeight10;
#endif
#if SOURCECOUNT > 11
uniform sampler2D S11;
uniform float sourceWeight11;
#endif
#if SOURCECOUNT > 12
uniform sampler2D S12;
uniform float sourceWeight12;
#endif
#if SOURCECOUNT > 13
uniform sampler2D S13;
uniform float sourceWeight13;
#endif
#if SOURCECOUNT > 14
uniform sampler2D S14;
uniform float sourceWeight14;
#endif
#if SOURCECOUNT > 15
uniform sampler2D S15;
uniform float sourceWeight15;
#endif

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 acc = vec4(0.0);
    float sum = 0.0;
    if (sourceWeight0 != 0.0) {
        acc += sourceWeight0 * texture2D(S0, p * source_scale[0] + source_trans[0]);
        sum += sourceWeight0;
    }
#if SOURCECOUNT > 1
    if (sourceWeight1 != 0.0) {
        acc += sourceWeight1 * texture2D(S1, p * source_scale[1] + source_trans[1]);
        sum += sourceWeight1;
    }
#endif
#if SOURCECOUNT > 2
    if (sourceWeight2 != 0.0) {
        acc += sourceWeight2 * texture2D(S2, p * source_scale[2] + source_trans[2]);
        sum += sourceWeight2;
    }
#endif
#if SOURCECOUNT > 3
    if (sourceWeight3 != 0.0) {
        acc += sourceWeight3 * texture2D(S3, p * source_scale[3] + source_trans[3]);
        sum += sourceWeight3;
    }
#endif
#if SOURCECOUNT > 4
    if (sourceWeight4 != 0.0) {
        acc += sourceWeight4 * texture2D(S4, p * source_scale[4] + source_trans[4]);
        sum += sourceWeight4;
    }
#endif
#if SOURCECOUNT > 5
    if (sourceWeight5 != 0.0) {
        acc += sourceWeight5 * texture2D(S5, p * source_scale[5] + source_trans[5]);
        sum += sourceWeight5;
    }
#endif
#if SOURCECOUNT > 6
    if (sourceWeight6 != 0.0) {
        acc += sourceWeight6 * texture2D(S6, p * source_scale[6] + source_trans[6]);
        sum += sourceWeight6;
    }
#endif
#if SOURCECOUNT > 7
    if (sourceWeight7 != 0.0) {
        acc += sourceWeight7 * texture2D(S7, p * source_scale[7] + source_trans[7]);
        sum += sourceWeight7;
    }
#endif
#if SOURCECOUNT > 8
    if (sourceWeight8 != 0.0) {
        acc += sourceWeight8 * texture2D(S8, p * source_scale[8] + source_trans[8]);
        sum += sourceWeight8;
    }
#endif
#if SOURCECOUNT > 9
    if (sourceWeight9 != 0.0) {
        acc += sourceWeight9 * texture2D(S9, p * source_scale[9] + source_trans[9]);
        sum += sourceWeight9;
    }
#endif
#if SOURCECOUNT > 10
    if (sourceWeight10 != 0.0) {
        acc += sourceWeight10 * texture2D(S10, p * source_scale[10] + source_trans[10]);
        sum += sourceWeight10;
    }
#endif
#if SOURCECOUNT > 11
    if (sourceWeight11 != 0.0) {
        acc += sourceWeight11 * texture2D(S11, p * source_scale[11] + source_trans[11]);
        sum += sourceWeight11;
    }
#endif
#if SOURCECOUNT > 12
    if (sourceWeight12 != 0.0) {
        acc += sourceWeight12 * texture2D(S12, p * source_scale[12] + source_trans[12]);
        sum += sourceWeight12;
    }
#endif
#if SOURCECOUNT > 13
    if (sourceWeight13 != 0.0) {
        acc += sourceWeight13 * texture2D(S13, p * source_scale[13] + source_trans[13]);
        sum += sourceWeight13;
    }
#endif
#if SOURCECOUNT > 14
    if (sourceWeight14 != 0.0) {
        acc += sourceWeight14 * texture2D(S14, p * source_scale[14] + source_trans[14]);
        sum += sourceWeight14;
    }
#endif
#if SOURCECOUNT > 15
    if (sourceWeight15 != 0.0) {
        acc += sourceWeight15 * texture2D(S15, p * source_scale[15] + source_trans[15]);
        sum += sourceWeight15;
    }
#endif
    if (normalize > 0.0)
        acc /= sum;
    gl_FragColor = acc;
}
