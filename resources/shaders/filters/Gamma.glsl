// Raises every channel of S0, alpha included, to the power "gamma"; the sign is ignored.
uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float gamma;

void main()
{
    vec4 c = texture2D(S0, gl_TexCoord[0].xy * source_scale[0] + source_trans[0]);
    gl_FragColor = pow(abs(c), vec4(gamma));
}
