/*
 * Builds one GLSL 3.30 program for a given key. The key's choices become constants at the head of
 * both shader sources, while values that change between draws stay in the State uniform block and
 * the world matrix. gl_make_program compiles the vertex and fragment sources through compile,
 * which joins prelude, state block and body, then links them and fixes the sampler units and the
 * block's binding point. A GL context must be current, and a failure at either step is printed to
 * stderr and returned as false.
 */
#include "platform/d3d/gl_d3d_shader.h"

#include <cstdio>
#include <string>

namespace {

// Both shaders share this text, so they see the same block. Under std140 each Light takes 80
// bytes, counts sits at offset 224, lights start at 240 and the whole block is 2800 bytes; the
// buffer bound to it must follow that layout exactly. counts.x is the number of lights read and
// must not exceed 32. misc.x holds the specular power and misc.y the alpha test's reference. world
// stays outside the block, so it is set separately for each program.
constexpr const char* kStateBlock = R"(
struct Light {
    vec4 color;
    vec4 position;
    vec4 direction;
    vec4 params;
    vec4 attenuation;
};
layout(std140) uniform State {
    mat4 viewProj;
    vec4 viewport;
    vec4 scale;
    vec4 eye;
    vec4 ambient;
    vec4 matDiffuse;
    vec4 matAmbient;
    vec4 matSpecular;
    vec4 matEmissive;
    vec4 misc;
    vec4 tfactor;
    ivec4 counts;
    Light lights[32];
};
uniform mat4 world;
)";

// Lighting in world space with the normalised-distance attenuation a0 + a1 Dn + a2 Dn^2, Dn = (R - d) / R,
// which falls to a0 at the range and leaves nothing beyond it (a range of 0 lights nothing).
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 diffuse;
layout(location = 3) in vec4 specular;
layout(location = 4) in vec2 uv0;
layout(location = 5) in vec2 uv1;
SHADE out vec4 vDiffuse;
SHADE out vec3 vSpecular;
MAP out vec2 vUv0;
MAP out vec2 vUv1;

void light_vertex(vec3 P, vec3 N, out vec4 d, out vec3 s)
{
    vec3 sum = vec3(0.0);
    vec3 spec = vec3(0.0);
    vec3 E = normalize(eye.xyz - P);
    for (int i = 0; i < counts.x; ++i) {
        int type = int(lights[i].attenuation.w);
        vec3 L;
        float att = 1.0;
        if (type == 3) {
            L = normalize(-lights[i].direction.xyz);
        } else {
            vec3 toLight = lights[i].position.xyz - P;
            float dist = length(toLight);
            float range = lights[i].params.x;
            if (range <= 0.0 || dist > range)
                continue;
            L = dist > 0.0 ? toLight / dist : vec3(0.0);
            float dn = (range - dist) / range;
            att = lights[i].attenuation.x + lights[i].attenuation.y * dn + lights[i].attenuation.z * dn * dn;
            if (type == 2) {
                float rho = dot(normalize(lights[i].direction.xyz), -L);
                float inner = lights[i].params.z, outer = lights[i].params.w;
                if (rho <= outer)
                    continue;
                if (rho <= inner)
                    att *= pow((rho - outer) / (inner - outer), lights[i].params.y);
            }
        }
        float nl = dot(N, L);
        if (nl <= 0.0)
            continue;
        sum += att * nl * lights[i].color.rgb;
        if ((kMode & 0x10) != 0) {
            float nh = max(dot(N, normalize(E + L)), 0.0);
            float power = misc.x;
            float f = power > 0.0 ? (nh > 0.0 ? pow(nh, power) : 0.0) : 1.0;
            spec += att * f * lights[i].color.rgb;
        }
    }
    d = vec4(clamp(matEmissive.rgb + ambient.rgb * matAmbient.rgb + sum * matDiffuse.rgb, 0.0, 1.0),
        matDiffuse.a);
    s = clamp(spec * matSpecular.rgb, 0.0, 1.0);
}

void main()
{
    vec4 d = (kMode & 0x4) != 0 ? diffuse : vec4(1.0);
    vec3 s = (kMode & 0x8) != 0 ? specular.rgb : vec3(0.0);
    // y is negated: the framebuffer holds the top row first, as the CPU copy does.
    if ((kMode & 0x1) != 0) {
        float w = position.w != 0.0 ? 1.0 / position.w : 1.0;
        vec2 ndc = vec2(2.0 * (position.x - viewport.x) / viewport.z - 1.0,
            1.0 - 2.0 * (position.y - viewport.y) / viewport.w);
        gl_Position = vec4(ndc.x * w, -ndc.y * w, (2.0 * position.z - 1.0) * w, w);
    } else {
        vec4 P = world * vec4(position.xyz, 1.0);
        vec4 c = viewProj * P;
        gl_Position = vec4(c.x * scale.x, -c.y * scale.y, 2.0 * c.z - c.w, c.w);
        if ((kMode & 0x2) != 0) {
            vec3 n = mat3(world) * normal;
            float len = length(n);
            light_vertex(P.xyz, len > 0.0 ? n / len : vec3(0.0), d, s);
        }
    }
    vDiffuse = d;
    vSpecular = s;
    vUv0 = uv0;
    vUv1 = uv1;
}
)";

// Stage 0 starts from the diffuse colour and each stage feeds the next; colour operation 1 ends
// the chain, while alpha operation 1 only keeps the current alpha. An argument is inverted before
// its alpha is spread: 0x32 on a texel of alpha 0.25 gives 0.75 in all four channels. Specular is
// added after the stages and the alpha test comes last, on the final alpha. Test function 1
// rejects every pixel, and values outside 1 to 7 let every pixel pass.
constexpr const char* kFragmentShader = R"(
SHADE in vec4 vDiffuse;
SHADE in vec3 vSpecular;
MAP in vec2 vUv0;
MAP in vec2 vUv1;
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D keyMask;
out vec4 colour;

vec4 argument(int a, vec4 current, vec4 diffuse, vec4 texel, vec3 spec)
{
    int which = a & 15;
    vec4 v = which == 0 ? diffuse : which == 1 ? current : which == 2 ? texel : which == 3 ? tfactor
                                                                                        : vec4(spec, 1.0);
    if ((a & 0x10) != 0)
        v = 1.0 - v;
    if ((a & 0x20) != 0)
        v = vec4(v.a);
    return v;
}

vec4 operate(int op, vec4 a1, vec4 a2)
{
    if (op == 3)
        return a2;
    if (op == 4)
        return a1 * a2;
    if (op == 5)
        return min(2.0 * a1 * a2, 1.0);
    if (op == 6)
        return min(4.0 * a1 * a2, 1.0);
    if (op == 7)
        return min(a1 + a2, 1.0);
    return a1;
}

bool passes(int func, float value, float reference)
{
    return func == 2 ? value < reference : func == 3 ? value == reference : func == 4 ? value <= reference
        : func == 5 ? value > reference : func == 6 ? value != reference : func == 7 ? value >= reference
        : func != 1;
}

void main()
{
    vec4 diff = vDiffuse;
    vec3 spec = vSpecular;
    vec2 uvs[2] = vec2[2](vUv0, vUv1);
    vec4 current = diff;
    for (int i = 0; i < 2; ++i) {
        int op = kStageColor[i].x;
        if (op == 1)
            break;
        vec2 uv = uvs[kStageColor[i].w];
        // A stage without a texture reads opaque white.
        bool white = (kMode & (i == 0 ? 0x200 : 0x400)) != 0;
        vec4 texel = white ? vec4(1.0) : i == 0 ? texture(texture0, uv) : texture(texture1, uv);
        if (i == 0 && (kMode & 0x40) != 0 && texture(keyMask, uv).r > 0.5)
            discard;
        vec4 c = operate(op, argument(kStageColor[i].y, current, diff, texel, spec),
            argument(kStageColor[i].z, current, diff, texel, spec));
        int aop = kStageAlpha[i].x;
        float a = aop == 1 ? current.a
                           : operate(aop, argument(kStageAlpha[i].y, current, diff, texel, spec),
                               argument(kStageAlpha[i].z, current, diff, texel, spec)).a;
        current = vec4(c.rgb, a);
    }
    if ((kMode & 0x10) != 0)
        current.rgb = min(current.rgb + spec, 1.0);
    if ((kMode & 0x100) != 0 && !passes(kAlphaFunc, current.a, misc.y))
        discard;
    colour = current;
}
)";

// The key's choices as constants, so that the compiler drops every path the state does not take, and as
// the interpolation of the colours (flat: the first vertex's) and of the texture coordinates.
std::string prelude(const GlProgramKey& key)
{
    // Large enough for any key: the fixed text is about 250 characters and sixteen integers of at
    // most 11 characters add 176.
    char text[512];
    // The arguments must keep the order of the format. The shaders test kMode with literal bits
    // such as 0x10, so those must agree with the kGl flags. The fourth alpha component is a filler
    // 0, as a stage's alpha uses the texel already fetched with the colour's coordinates.
    std::snprintf(text, sizeof text,
        "#version 330 core\n#define SHADE %s\n#define MAP %s\nconst int kMode = %d;\nconst int kAlphaFunc = "
        "%d;\n"
        "const ivec4 kStageColor[2] = ivec4[2](ivec4(%d, %d, %d, %d), ivec4(%d, %d, %d, %d));\n"
        "const ivec4 kStageAlpha[2] = ivec4[2](ivec4(%d, %d, %d, 0), ivec4(%d, %d, %d, 0));\n",
        (key.mode & kGlFlat) ? "flat" : "smooth", (key.mode & kGlAffine) ? "noperspective" : "smooth",
        key.mode, key.alphaFunc, key.stageColor[0][0], key.stageColor[0][1], key.stageColor[0][2],
        key.stageColor[0][3], key.stageColor[1][0], key.stageColor[1][1], key.stageColor[1][2],
        key.stageColor[1][3], key.stageAlpha[0][0], key.stageAlpha[0][1], key.stageAlpha[0][2],
        key.stageAlpha[1][0], key.stageAlpha[1][1], key.stageAlpha[1][2]);
    return text;
}

// Returns a shader the caller must delete, or 0 on failure, a name GL never gives to a shader.
GLuint compile(GLenum kind, const GlProgramKey& key, const char* body)
{
    // The prelude goes first because #version must precede all other code. Line numbers in the
    // driver's log therefore count its seven lines and the state block before the body.
    std::string source = prelude(key) + kStateBlock + body;
    const char* text = source.c_str();
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "3-D device: shader: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// On success the caller owns out->program, which is also left as the current program; on failure
// out is untouched.
bool gl_make_program(const GlProgramKey& key, GlProgram* out)
{
    // With mode bit 0x1 the vertex shader takes pixel positions: x = 160 in a 640 wide viewport
    // starting at 0 gives 2 * 160 / 640 - 1 = -0.5. It is multiplied by w so that the GPU's divide
    // restores it.
    GLuint vs = compile(GL_VERTEX_SHADER, key, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, key, kFragmentShader);
    // Both are compiled before this test, so one run reports the errors of both. Deleting shader 0
    // is ignored by GL.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so this only marks them; they go when the program is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "3-D device: program: %s\n", log);
        glDeleteProgram(program);
        return false;
    }
    // glUniform1i writes to the current program, so this must come before the sampler units are
    // set.
    glUseProgram(program);
    // The units are stored in the program and need setting only once. A sampler the key leaves
    // unused may have location -1, which GL silently ignores.
    glUniform1i(glGetUniformLocation(program, "texture0"), kGlUnitStage0);
    glUniform1i(glGetUniformLocation(program, "texture1"), kGlUnitStage1);
    glUniform1i(glGetUniformLocation(program, "keyMask"), kGlUnitKey);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "State"), kGlStateBinding);
    out->program = program;
    // May be -1 when the key takes the pixel position path, which never reads world; setting it is
    // then harmless.
    out->world = glGetUniformLocation(program, "world");
    return true;
}
