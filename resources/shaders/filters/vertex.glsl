// Passes the quad's texture coordinates (pixels of the drawn rectangle) to the fragment program.
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
