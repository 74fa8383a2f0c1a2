// First stage of the grain: the colour passes through and the alpha channel gets the binomial table
// entry of the pixel's luminance (row) at a column chosen by the position. The column comes from
// the uniform noise table (the position hash masked to 16 bits), repeated every 256 pixels; its low
// nine bits are those of the hash itself. S0 is the picture, S1 the 512 x 512 binomial table, S2 the
// 256 x 256 uniform noise table.
uniform sampler2D S0;
uniform sampler2D S1;
uniform sampler2D S2;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float grainSliderStrength;

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 c = texture2D(S0, p * source_scale[0] + source_trans[0]);
    float L = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    // NaN fails both comparisons and lands in row 0.
    float row = floor(L * 511.0 + 0.5);
    row = row > 0.0 ? min(row, 511.0) : 0.0;
    vec2 cell = mod(floor(p), 256.0) + vec2(0.5);
    float noise = texture2D(S2, cell * source_scale[2] + source_trans[2]).r;
    float column = mod(floor(noise * 65535.0 + 0.5), 512.0);
    float grain = texture2D(S1, vec2(column + 0.5, row + 0.5) * source_scale[1] + source_trans[1]).r;
    // Above the slider's range there are no grains at all.
    if (grainSliderStrength > 500.0)
        grain = 0.0;
    gl_FragColor = vec4(c.rgb, clamp(grain, 0.0, 1.0));
}
