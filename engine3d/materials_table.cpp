// The built-in material table. Entries 0 to 22 and 250 to 280 are untextured colours; 23 to 249 are
// textured, each with its own index as texture number. 100 textured entries are alpha textures: the glows
// 67-72, the animation frames 73-118, 121-123 and 127-150 (self-lit and additive), the logo 160 and the
// decals 161-180. The blank drawable textures are 61 and 236 (256 by 256) and 62-66 (128 by 128); 277-280
// are the materials of the override effects. References name alpha overlays, which have none themselves.
#include "engine3d/materials.h"

#include <cstddef>

namespace {

using Rgb = std::array<int16_t, 3>;

constexpr Rgb kNoSpecular = {0, 0, 0};
constexpr Rgb kSpecular = {76, 76, 76};
constexpr Rgb kShiny = {255, 255, 255};
constexpr Rgb kDim = {16, 16, 16};
// Divided by 256 in R3D_SetupSlotMaterial, this becomes an ambient of about 128, where 1.0 is
// full.
constexpr Rgb kSelfLitAmbient = {kSelfLit, kSelfLit, kSelfLit};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr int16_t kReferenceParameter = 50;

constexpr R3DMaterial material(Rgb specular, Rgb ambient, Rgb diffuse, int16_t texture = 0,
    int16_t transparency = kOpaque, int16_t alpha = kOpaque, int16_t flags = 0)
{
    // Zero initialisation leaves power, emissive, companion and references at 0, so the power is
    // derived from the specular colour unless a helper sets it.
    R3DMaterial m {};
    for (int c = 0; c < 3; ++c) {
        m.specular[c] = specular[c];
        m.ambient[c] = ambient[c];
        m.diffuse[c] = diffuse[c];
    }
    m.texture = texture;
    m.transparency = transparency;
    m.alpha = alpha;
    // The negative count keeps R3D_ReleaseMaterial and R3D_ClearCountedMaterials from wiping the
    // entry.
    m.useCount = kBuiltInEntry;
    m.flags = flags;
    return m;
}

// A lit colour, an emitting lamp colour, and a colour that takes part of the light through it.
constexpr R3DMaterial colour(Rgb diffuse, Rgb specular = kNoSpecular, int16_t flags = 0)
{
    return material(specular, kDim, diffuse, 0, kOpaque, kOpaque, flags);
}
constexpr R3DMaterial lamp(Rgb diffuse, int16_t flags = 0, int16_t transparency = kOpaque)
{
    // Transparency is passed twice to fill the alpha word as well, though that word is read only
    // for alpha textures.
    R3DMaterial m = material(kNoSpecular, kDim, diffuse, 0, transparency, transparency, flags);
    // At 100 percent the emitted colour equals the diffuse colour.
    m.emissive = 100;
    return m;
}
constexpr R3DMaterial see_through(
    Rgb diffuse, int16_t transparency, int16_t flags, Rgb specular = kNoSpecular)
{
    return material(specular, kDim, diffuse, 0, transparency, transparency, flags);
}

constexpr R3DMaterial with_reference(R3DMaterial m, int16_t reference)
{
    // The reference is a table index. Textured entries carry their index as texture number, so
    // reference 67 on entry 29 also satisfies a description that asks for reference texture 67.
    m.reference1 = reference;
    m.reference1Parameter = kReferenceParameter;
    return m;
}

constexpr R3DMaterial blank(int16_t slot, int16_t size)
{
    // 0x103 is R3DMF_KEPT, R3DMF_ADDITIVE and R3DMF_POINTSAMPLED together; 160 is an opacity of
    // 0.625.
    R3DMaterial m = material(kNoSpecular, kSelfLitAmbient, kBlack, slot, 160, 160, 0x103);
    // The nonzero size marks the entry as a bitmap to draw into, so its texture number names no
    // file.
    m.blankWidth = m.blankHeight = size;
    return m;
}

// The untextured colours 0 to 22.
constexpr R3DMaterial kLowColours[] = {
    colour(kBlack, kSpecular), // 0
    colour({68, 255, 68}), // 1
    colour({255, 68, 68}),
    colour({128, 128, 128}, kSpecular), // 3: the material of numbers past the table
    colour(kWhite, kSpecular),
    colour({68, 68, 255}),
    colour({255, 255, 68}),
    colour({68, 255, 255}),
    colour({255, 68, 255}),
    colour({255, 140, 32}),
    colour({64, 64, 64}, kSpecular), // 10
    colour({192, 192, 192}, kSpecular),
    colour({96, 112, 140}, {128, 128, 128}),
    colour({120, 80, 40}),
    colour({32, 96, 32}),
    colour({128, 24, 24}),
    colour({24, 24, 96}),
    colour({200, 160, 40}, {255, 220, 128}),
    colour({160, 160, 170}, kShiny),
    colour({160, 90, 50}, {200, 120, 80}),
    with_reference(material(kShiny, {37, 37, 53}, {34, 34, 34}), 69), // 20
    lamp({0, 255, 0}, R3DMF_WIREFRAME),
    lamp({255, 160, 0}, R3DMF_WIREFRAME | R3DMF_TWOSIDED),
};
// Position in the list is the material's index, so inserting a row would renumber those after it;
// the check catches a changed length, not a changed order.
static_assert(std::size(kLowColours) == 23);

// The untextured colours 250 to 280.
constexpr R3DMaterial kHighColours[] = {
    see_through({140, 180, 220}, 160, R3DMF_ALPHABLEND, kShiny), // 250
    see_through({60, 60, 80}, 128, R3DMF_ALPHABLEND, kShiny), see_through({80, 140, 255}, 48, R3DMF_ADDITIVE),
    see_through(kWhite, 16, R3DMF_ADDITIVE), lamp(kWhite), lamp({255, 40, 40}), lamp({40, 255, 40}),
    lamp({60, 60, 255}), see_through(kBlack, 128, R3DMF_MULTIPLY), colour({16, 16, 16}),
    lamp({255, 160, 64}, R3DMF_ADDITIVE, 160), // 260
    lamp({100, 160, 255}, R3DMF_ADDITIVE, 160), lamp({255, 32, 32}, R3DMF_TWOSIDED),
    lamp({32, 255, 32}, R3DMF_TWOSIDED), lamp({64, 64, 255}, R3DMF_TWOSIDED),
    lamp({255, 255, 32}, R3DMF_TWOSIDED), lamp({0, 255, 0}, R3DMF_ADDITIVE, 160),
    lamp({255, 0, 0}, R3DMF_ADDITIVE, 160), lamp({255, 176, 0}, R3DMF_ADDITIVE, 160),
    lamp({0, 128, 255}, R3DMF_ADDITIVE, 160), colour({150, 140, 130}, kSpecular), // 270
    colour({130, 140, 150}, kSpecular), colour({110, 120, 50}), colour({110, 50, 150}),
    colour({40, 130, 130}), colour({255, 150, 180}), colour({210, 190, 140}),
    material(kNoSpecular, {128, 128, 128}, {255, 128, 128}, 0, 128, 128, R3DMF_ADDITIVE), // 277
    material(kNoSpecular, {128, 128, 128}, {128, 255, 128}, 0, 128, 128, R3DMF_ADDITIVE),
    material(kNoSpecular, {128, 128, 128}, {255, 255, 128}, 0, 128, 128, R3DMF_ADDITIVE),
    material(kNoSpecular, {128, 128, 128}, {128, 128, 255}, 0, 128, 128, R3DMF_ADDITIVE), // 280
};
// 250 + 31 is exactly kMaterialEntries, so one more row would run past the end of the table.
static_assert(std::size(kHighColours) == 31);

// A run of textured entries alike but for their texture numbers, which are their indices.
struct TexturedRun {
    // Both ends are inclusive, and a run of one entry has first equal to last.
    int16_t first, last;
    // Its texture number is left at 0 here, because build_table writes the real one for each
    // index.
    R3DMaterial row;
};

constexpr R3DMaterial kTextured = material(kSpecular, kDim, kWhite);
// With black diffuse and no specular, the glow's colour comes from the self-lit ambient. The word
// 160 is used as alpha here, 0.625, because the transparency word holds the alpha-texture marker.
constexpr R3DMaterial kGlow
    = material(kNoSpecular, kSelfLitAmbient, kBlack, 0, kAlphaTexture, 160, R3DMF_ADDITIVE);
constexpr R3DMaterial kBrightGlow
    = material(kNoSpecular, kSelfLitAmbient, kBlack, 0, kAlphaTexture, 192, R3DMF_ADDITIVE);
constexpr R3DMaterial kDecal = material(kSpecular, kDim, kWhite, 0, kAlphaTexture, 192, R3DMF_ALPHABLEND);

constexpr R3DMaterial textured(int16_t transparency, int16_t flags)
{
    return material(kSpecular, kDim, kWhite, 0, transparency, transparency, flags);
}

// Later runs override earlier ones.
constexpr TexturedRun kTexturedRuns[] = {
    {23, 249, kTextured},
    {24, 28, textured(kOpaque, R3DMF_POINTSAMPLED)}, // lettering and instruments
    {26, 27, textured(kOpaque, R3DMF_POINTSAMPLED | R3DMF_FIRSTPASS)},
    {29, 29, with_reference(kTextured, 67)},
    {30, 30, with_reference(kTextured, 68)},
    {67, 69, kGlow},
    {70, 72, kBrightGlow},
    {73, 118, kGlow}, // animation frames
    {121, 123, kBrightGlow}, // blinking lights
    {127, 150, kGlow},
    {160, 160, material(kNoSpecular, kDim, kWhite, 0, kAlphaTexture, 192, R3DMF_KEPT | R3DMF_ADDITIVE)},
    {161, 180, kDecal},
    {181, 190, textured(160, R3DMF_COLOURKEY)},
    {191, 199, textured(kOpaque, R3DMF_TWOSIDED)},
    {230, 235, textured(160, R3DMF_ALPHABLEND)},
    {237, 240, textured(128, R3DMF_ALPHABLEND)},
    {241, 244, textured(48, R3DMF_ADDITIVE)},
    {245, 249, textured(16, R3DMF_ADDITIVE)},
};

// Fills the table in layers whose order matters: untextured colours at both ends, then the
// textured runs, then the blank textures. The runs stay within 23 to 249, so they leave the
// colours alone.
constexpr std::array<R3DMaterial, kMaterialEntries> build_table()
{
    std::array<R3DMaterial, kMaterialEntries> table {};
    for (std::size_t i = 0; i < std::size(kLowColours); ++i)
        table[i] = kLowColours[i];
    for (std::size_t i = 0; i < std::size(kHighColours); ++i)
        table[250 + i] = kHighColours[i];
    for (const TexturedRun& run : kTexturedRuns)
        for (int16_t i = run.first; i <= run.last; ++i) {
            // A later run replaces the whole row and merges nothing. Entry 26 is written by the
            // runs 23-249, 24-28 and 26-27, which is why the last one repeats R3DMF_POINTSAMPLED
            // beside R3DMF_FIRSTPASS.
            table[i] = run.row;
            // Among the built-in entries a nonzero texture number therefore fits at most one, and
            // the scoring in R3D_FindMaterial decides only between the untextured colours.
            table[i].texture = i;
        }
    // The blanks must follow the runs, since the run 23-249 has already written ordinary textured
    // rows at 61 to 66 and 236.
    table[61] = blank(61, 256);
    table[236] = blank(236, 256);
    for (int16_t i = 62; i <= 66; ++i)
        table[i] = blank(i, 128);
    return table;
}

} // namespace

// Built at compile time, so a write past the array in build_table stops the build instead of
// corrupting memory.
constexpr std::array<R3DMaterial, kMaterialEntries> kBuiltInMaterials = build_table();
// A writable copy: companion marks and releases change this one, while the built-in table keeps
// its original values. Its initialiser is a constant, so the table is filled before any dynamic
// initialisation runs.
std::array<R3DMaterial, kMaterialEntries> gMaterials = kBuiltInMaterials;
int32_t gMaterialCount = kMaterialEntries;
