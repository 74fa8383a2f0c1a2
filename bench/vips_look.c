/* The peer look: a local-contrast black-and-white look built from libvips operations, 16-bit TIFF to
 * 16-bit TIFF (uncompressed), to set convert_file's look against in the same run (bench/vips_look.sh).
 * Channel mix, structure at a coarse and a fine radius, brightness lifted by the local mean, a contrast
 * power, Gaussian grain, a radial vignette and a tone, in float and in one pipeline on libvips's
 * threads, written as 16-bit RGB as convert_file writes the look.
 * Build: cc -O2 vips_look.c $(pkg-config --cflags --libs vips) -lm */
#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

#define TRY(call)                                          \
    do {                                                   \
        if (call) {                                        \
            fprintf(stderr, "%s\n", vips_error_buffer()); \
            return 1;                                      \
        }                                                  \
    } while (0)

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vips_look IN.tif OUT.tif\n");
        return 2;
    }
    if (VIPS_INIT(argv[0]))
        vips_error_exit(NULL);
    VipsObject* ctx = VIPS_OBJECT(vips_image_new());
    VipsImage** t = (VipsImage**)vips_object_local_array(ctx, 32);
    double mix[] = {0.35, 0.5, 0.15};
    TRY(!(t[0] = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL)));
    const int w = t[0]->Xsize, h = t[0]->Ysize;
    /* grey in [0, 1] */
    TRY(!(t[1] = vips_image_new_matrix_from_array(3, 1, mix, 3)));
    TRY(vips_recomb(t[0], &t[2], t[1], NULL));
    TRY(vips_linear1(t[2], &t[3], 1.0 / 65535.0, 0.0, NULL));
    /* structure: differences to a coarse and a fine blur */
    TRY(vips_gaussblur(t[3], &t[4], 24.0, "precision", VIPS_PRECISION_FLOAT, NULL));
    TRY(vips_gaussblur(t[3], &t[5], 2.0, "precision", VIPS_PRECISION_FLOAT, NULL));
    TRY(vips_subtract(t[3], t[4], &t[6], NULL));
    TRY(vips_subtract(t[3], t[5], &t[7], NULL));
    TRY(vips_linear1(t[6], &t[8], 0.35, 0.0, NULL));
    TRY(vips_linear1(t[7], &t[9], 0.3, 0.0, NULL));
    TRY(vips_add(t[3], t[8], &t[10], NULL));
    TRY(vips_add(t[10], t[9], &t[11], NULL));
    /* adaptive brightness: gain from the local mean */
    TRY(vips_linear1(t[4], &t[12], 1.0, 0.05, NULL));
    TRY(vips_pow_const1(t[12], &t[13], -0.25, NULL));
    TRY(vips_multiply(t[11], t[13], &t[14], NULL));
    /* contrast */
    TRY(vips_abs(t[14], &t[15], NULL));
    TRY(vips_pow_const1(t[15], &t[16], 1.15, NULL));
    /* grain */
    TRY(vips_gaussnoise(&t[17], w, h, "mean", 0.0, "sigma", 0.02, NULL));
    TRY(vips_add(t[16], t[17], &t[18], NULL));
    /* vignette: 1 - 0.2 r^2, r = 1 at the corners */
    TRY(vips_xyz(&t[19], w, h, NULL));
    double one[] = {1.0, 1.0}, centre[] = {-0.5 * w, -0.5 * h};
    TRY(vips_linear(t[19], &t[20], one, centre, 2, NULL));
    TRY(vips_multiply(t[20], t[20], &t[21], NULL));
    TRY(vips_bandmean(t[21], &t[23], NULL));
    TRY(vips_linear1(t[23], &t[24], -0.4 / (0.25 * ((double)w * w + (double)h * h)), 1.0, NULL));
    TRY(vips_multiply(t[18], t[24], &t[25], NULL));
    /* toned, back to 16-bit RGB */
    double tone[] = {65535.0, 0.95 * 65535.0, 0.88 * 65535.0}, none[] = {0.0, 0.0, 0.0};
    TRY(vips_linear(t[25], &t[26], tone, none, 3, NULL));
    TRY(vips_cast(t[26], &t[27], VIPS_FORMAT_USHORT, NULL));
    TRY(vips_copy(t[27], &t[28], "interpretation", VIPS_INTERPRETATION_RGB16, NULL));
    TRY(vips_image_write_to_file(t[28], argv[2], "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, NULL));
    g_object_unref(ctx);
    vips_shutdown();
    return 0;
}
