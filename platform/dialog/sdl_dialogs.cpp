/*
 * Draws a stack of dialogs with Dear ImGui and turns mouse, keyboard and window events into dialog
 * actions. The first run call opens the host, either on the owner's window or on a window of its
 * own, and later calls reuse it. Each call then loops: draw a frame, take in events, and return as
 * soon as an action, the timer or the frame limit gives something to report. Widgets change the
 * caller's views directly while they are drawn. The close call must follow each ended dialog,
 * since depth 0 is what tears the host down and gives the mouse state back.
 */
#include "platform/dialog/sdl_dialogs.h"

// Has to stand before the header, which declares the GL functions called directly below only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "platform/ddraw/gl_present.h"
#include "platform/os/cp1252.h"
#include "platform/os/sdl_window.h"

namespace {

// The device's state while dialogs are open: the window it draws into and the UI library's context.
struct Host {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The two flags say what close_host may destroy. They are separate because a context can be
    // created here for a window that belongs to the game.
    bool ownWindow = false;
    bool ownContext = false;
    bool deactivated = false; // the application lost the focus while the dialog ran
    SDL_bool relativeMouse = SDL_FALSE; // the game's mouse mode, given back when the last dialog ends
    int cursor = SDL_ENABLE;
};

Host gHost;
// The most frames one run call draws, 0 for no limit. A value above 0 also makes each frame keep a
// copy of its pixels.
int32_t gFrameLimit = 0;
// Set when the limit has sent its Closed action. While it is set, run fails at once; closing a
// dialog clears it.
bool gLimitReached = false;
int32_t gLastWidth = 0, gLastHeight = 0;
std::vector<uint32_t> gLastPixels;

// The longest wait for an event between two frames, so an idle dialog is still redrawn about 20
// times a second.
constexpr Uint32 kIdleWaitMs = 50;

// Works on a local Host and stores it in gHost only at the end. A failure therefore leaves
// gHost.window null, and the next run call tries to open again.
bool open_host(PlatWindow owner, const DialogView& first)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    Host host;
    host.window = owner ? PLAT_SdlWindow(owner) : nullptr;
    if (host.window) {
        // The context already current is shared with the dialogs. If there is none, the result is
        // null and one is created further down.
        host.context = SDL_GL_GetCurrentContext();
    } else {
        // SDL reads these attributes when it creates the window and the context, so they are set
        // first. Version 3.3 core matches the shader version given to the ImGui back end.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        host.window = SDL_CreateWindow(PLAT_Cp1252ToUtf8(first.title).c_str(), SDL_WINDOWPOS_CENTERED,
            SDL_WINDOWPOS_CENTERED, first.width, first.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!host.window)
            return false;
        host.ownWindow = true;
    }
    if (!host.context) {
        host.context = SDL_GL_CreateContext(host.window);
        host.ownContext = host.context != nullptr;
    }
    if (!host.context) {
        // An owner's window is left standing; only one created above is removed again.
        if (host.ownWindow)
            SDL_DestroyWindow(host.window);
        return false;
    }
    SDL_GL_MakeCurrent(host.window, host.context);
    // The game may hold the mouse in relative mode with the pointer hidden; the dialog needs the pointer.
    host.relativeMouse = SDL_GetRelativeMouseMode();
    // SDL_QUERY reads the cursor state without changing it. Both saved values must be read before
    // the next two calls overwrite them.
    host.cursor = SDL_ShowCursor(SDL_QUERY);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    // Both back ends attach to the current ImGui context, so they come after CreateContext, and
    // the OpenGL one also needs the GL context made current above.
    ImGui_ImplSDL2_InitForOpenGL(host.window, host.context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    gHost = host;
    return true;
}

void close_host()
{
    // Does nothing when no host is open, so a close without a successful run is harmless.
    if (!gHost.window)
        return;
    // Goes in reverse order of opening: the back ends release their objects while the ImGui and GL
    // contexts they belong to still exist.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    if (gHost.ownContext) {
        SDL_GL_MakeCurrent(gHost.window, nullptr);
        SDL_GL_DeleteContext(gHost.context);
    }
    if (gHost.ownWindow)
        SDL_DestroyWindow(gHost.window);
    SDL_ShowCursor(gHost.cursor);
    SDL_SetRelativeMouseMode(gHost.relativeMouse);
    gHost = Host {};
}

// Design units to pixels: the 640x480 space fitted into the window, or the dialog's own size filling
// a window of its own.
struct Placement {
    float scale, x, y;
};

// In an owner's window, the 640x480 space is scaled evenly and centred, then the dialog is centred
// inside it. For a 1920x1080 window the scale is min(3, 2.25) = 2.25; a 320x240 dialog then gets x
// = 240 + 360 = 600 and y = 0 + 270 = 270.
Placement place(const DialogView& view)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(gHost.window, &w, &h);
    if (gHost.ownWindow) {
        // The lower bound of 1 keeps a view without a size from dividing by zero.
        float scale = std::min(static_cast<float>(w) / std::max<int>(view.width, 1),
            static_cast<float>(h) / std::max<int>(view.height, 1));
        return {scale, 0, 0};
    }
    float scale
        = std::min(static_cast<float>(w) / kDialogDesignWidth, static_cast<float>(h) / kDialogDesignHeight);
    float x = (w - kDialogDesignWidth * scale) / 2 + (kDialogDesignWidth - view.width) * scale / 2;
    float y = (h - kDialogDesignHeight * scale) / 2 + (kDialogDesignHeight - view.height) * scale / 2;
    return {scale, x, y};
}

// The textures of this frame's pictures, deleted once the frame is drawn.
std::vector<GLuint> gPictureTextures;

// Uploads the picture anew for each frame it is drawn in. Returns 0, meaning nothing to draw, when
// a dimension is not positive or there are fewer pixels than the dimensions call for.
GLuint picture_texture(const DialogItem& item)
{
    const auto count = static_cast<size_t>(std::max(item.pictureWidth, 0)) * std::max(item.pictureHeight, 0);
    if (count == 0 || item.pixels.size() < count)
        return 0;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // Spreads 0xRRGGBB into separate bytes with full opacity: 0x112233 becomes 11 22 33 FF.
        rgba[4 * i] = static_cast<uint8_t>(item.pixels[i] >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(item.pixels[i] >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(item.pixels[i]);
        rgba[4 * i + 3] = 0xFF;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, item.pictureWidth, item.pictureHeight, 0, GL_RGBA,
        GL_UNSIGNED_BYTE, rgba.data());
    // ImGui only records the texture name now and draws with it later, so deletion has to wait
    // until frame has rendered.
    gPictureTextures.push_back(texture);
    return texture;
}

std::string utf8(const std::string& text)
{
    return PLAT_Cp1252ToUtf8(text);
}

// Draws one control and, in the same call, applies what the user did to it: the item is changed
// first, then the action is added. Fixed labels such as "##edit" do not clash between controls
// because the caller pushes an id around each one.
void draw_item(DialogItem& item, float scale, std::vector<DialogAction>* actions)
{
    const ImVec2 size(item.width * scale, item.height * scale);
    const std::string label = utf8(item.text);
    switch (item.kind) {
    case DialogItemKind::Button:
        if (ImGui::Button(label.c_str(), size))
            actions->push_back({DialogActionKind::Clicked, item.id, 0});
        break;
    case DialogItemKind::Check: {
        bool on = item.check != 0;
        if (ImGui::Checkbox(label.c_str(), &on)) {
            item.check = on ? 1 : 0;
            actions->push_back({DialogActionKind::Clicked, item.id, 0});
        }
        break;
    }
    case DialogItemKind::Radio:
        if (ImGui::RadioButton(label.c_str(), item.check != 0)) {
            // Only the pressed button is set; the other radio buttons of its group are not cleared
            // here.
            item.check = 1;
            actions->push_back({DialogActionKind::Clicked, item.id, 0});
        }
        break;
    case DialogItemKind::Static:
    case DialogItemKind::Group:
        // The wrap position is measured from the window's left edge, not from the control, so the
        // cursor position is added to the width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
        ImGui::TextUnformatted(label.c_str());
        ImGui::PopTextWrapPos();
        break;
    case DialogItemKind::Edit: {
        std::string text = label;
        ImGui::SetNextItemWidth(size.x);
        if (ImGui::InputText("##edit", &text)) {
            // ImGui edits a UTF-8 copy, while the item holds Windows-1252. The limit is applied
            // after converting back, where one byte is one character, so the cut cannot split one.
            item.text = PLAT_Utf8ToCp1252(text);
            if (item.textLimit > 0 && item.text.size() > static_cast<size_t>(item.textLimit))
                item.text.resize(static_cast<size_t>(item.textLimit));
            actions->push_back({DialogActionKind::TextChanged, item.id, 0});
        }
        break;
    }
    case DialogItemKind::DropDown: {
        ImGui::SetNextItemWidth(size.x);
        // A selection of -1 or past the last row shows an empty preview instead of indexing
        // outside the rows.
        const bool chosen = item.selection >= 0 && item.selection < static_cast<int32_t>(item.rows.size());
        // A row beginning with '!' is one the choice cannot use: drawn grey from its second character
        // and never highlighted; choosing it is reported, and the dialog moves past it.
        const auto shown
            = [](const std::string& row) { return utf8(row.starts_with('!') ? row.substr(1) : row); };
        const std::string preview = chosen ? shown(item.rows[static_cast<size_t>(item.selection)]) : "";
        if (ImGui::BeginCombo("##rows", preview.c_str())) {
            for (size_t row = 0; row < item.rows.size(); ++row) {
                // The row number as id keeps rows with the same text apart.
                ImGui::PushID(static_cast<int>(row));
                const bool grey = item.rows[row].starts_with('!');
                if (grey)
                    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                const bool picked = ImGui::Selectable(
                    shown(item.rows[row]).c_str(), !grey && static_cast<int32_t>(row) == item.selection);
                if (grey)
                    ImGui::PopStyleColor();
                if (picked) {
                    item.selection = static_cast<int32_t>(row);
                    actions->push_back({DialogActionKind::SelectionChanged, item.id, item.selection});
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        break;
    }
    case DialogItemKind::Slider: {
        int value = item.position;
        ImGui::SetNextItemWidth(size.x);
        if (ImGui::SliderInt("##slider", &value, item.minimum, item.maximum)) {
            // SliderInt also lets the user type a number after Ctrl+click, which can lie outside
            // the range, so the value is clamped before it is stored.
            item.position = std::clamp(value, item.minimum, item.maximum);
            actions->push_back({DialogActionKind::SliderMoved, item.id, item.position});
        }
        break;
    }
    case DialogItemKind::Picture:
        if (GLuint texture = picture_texture(item))
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), size);
        else
            ImGui::Dummy(size);
        break;
    }
}

// Draws one dialog; only the one on top takes input. Answers whether Enter pressed its default button.
void draw_view(DialogView& view, size_t index, bool top, std::vector<DialogAction>* actions)
{
    const Placement p = place(view);
    // The font follows the dialog's scale but does not shrink below half size.
    ImGui::GetIO().FontGlobalScale = std::max(p.scale, 0.5f);
    // Item coordinates start below the title bar. Its height is therefore taken off the window's
    // top, added to the window's height and added to each item's y; a window of its own has the
    // system's title bar and needs none.
    const float titleHeight = gHost.ownWindow ? 0.0f : ImGui::GetFrameHeight();
    ImGui::SetNextWindowPos(ImVec2(p.x, p.y - titleHeight));
    ImGui::SetNextWindowSize(ImVec2(view.width * p.scale, view.height * p.scale + titleHeight));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse
        | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    if (gHost.ownWindow)
        flags |= ImGuiWindowFlags_NoTitleBar;
    // ImGui does not display what follows "##" but counts it in the window's id, so two stacked
    // dialogs with the same title stay separate windows.
    const std::string title = utf8(view.title) + "##dialog" + std::to_string(index);
    if (top)
        ImGui::SetNextWindowFocus();
    ImGui::Begin(title.c_str(), nullptr, flags);
    // Disabling nests: inside a disabled dialog, the BeginDisabled(false) of an enabled item does
    // not switch it back on.
    ImGui::BeginDisabled(!top);
    for (size_t i = 0; i < view.items.size(); ++i) {
        DialogItem& item = view.items[i];
        if (!item.visible)
            continue;
        ImGui::SetCursorPos(ImVec2(item.x * p.scale, item.y * p.scale + titleHeight));
        // Uses the item's index rather than its own id, so items that share an id still get
        // separate ImGui ids.
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginDisabled(!item.enabled);
        draw_item(item, p.scale, actions);
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndDisabled();
    ImGui::End();
}

// Copies the frame just drawn. It must run before the buffers are swapped, as the back buffer's
// content is undefined afterwards.
void keep_pixels()
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(gHost.window, &w, &h);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gLastWidth = w;
    gLastHeight = h;
    gLastPixels.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        // OpenGL returns the bottom row first, so rows are read in reverse: at a height of 480,
        // output row 0 comes from row 479.
        const uint8_t* row = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x)
            gLastPixels[static_cast<size_t>(y) * w + x]
                = (uint32_t {row[4 * x]} << 16) | (uint32_t {row[4 * x + 1]} << 8) | row[4 * x + 2];
    }
}

void frame(std::span<DialogView* const> stack, std::vector<DialogAction>* actions)
{
    SDL_GL_MakeCurrent(gHost.window, gHost.context);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // Drawn from the bottom of the stack upwards; only the last view is marked as top and takes
    // input.
    for (size_t i = 0; i < stack.size(); ++i)
        draw_view(*stack[i], i, i + 1 == stack.size(), actions);
    ImGui::Render();
    // The backdrop goes down before the dialogs so that they lie over it. When none was drawn, the
    // window is cleared to black, or old buffer content could show around the dialogs.
    if (!gl_present_draw_backdrop(gHost.window)) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(gHost.window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!gPictureTextures.empty()) {
        // The draw data has been rendered by now, so nothing refers to this frame's textures any
        // more.
        glDeleteTextures(static_cast<GLsizei>(gPictureTextures.size()), gPictureTextures.data());
        gPictureTextures.clear();
    }
    if (gFrameLimit > 0)
        keep_pixels();
    SDL_GL_SwapWindow(gHost.window);
}

// Hands the event to the UI library and notes what the dialog manager must hear: a close, Esc, Enter
// and the application's activation.
void take_event(const SDL_Event& e, DialogView& top, std::vector<DialogAction>* actions)
{
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        actions->push_back({DialogActionKind::Closed, 0, 0});
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Remembers the loss so that a focus gain is reported only after one. The focus a new
        // window gets on opening thus produces no action.
        gHost.deactivated = true;
        actions->push_back({DialogActionKind::Activated, 0, 0});
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED
        && gHost.deactivated) {
        gHost.deactivated = false;
        actions->push_back({DialogActionKind::Activated, 0, 1});
    } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE
        && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        // Reached only with no popup open: Esc while a drop-down list is showing closes the list,
        // not the dialog.
        actions->push_back({DialogActionKind::Closed, 0, 0});
    } else if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
        && !ImGui::GetIO().WantTextInput) {
        // Skipped while an edit has the keyboard. Otherwise the first default item that is enabled
        // and visible counts as clicked, and Enter does nothing when there is none.
        for (const DialogItem& item : top.items)
            if (item.isDefault && item.enabled && item.visible) {
                actions->push_back({DialogActionKind::Clicked, item.id, 0});
                break;
            }
    }
}

// Expects an empty actions list, because any entry in it ends the loop after one frame. The host
// is opened from the stack's first dialog, whose title and size a window of its own takes; later
// dialogs are drawn in that same window.
bool sdl_run(PlatWindow owner, std::span<DialogView* const> stack, std::vector<DialogAction>* actions)
{
    if (stack.empty() || (!gHost.window && !open_host(owner, *stack.front())))
        return false;
    if (gLimitReached)
        return false; // closed once at the limit and still open: given up
    const int32_t timerMs = stack.back()->timerMs;
    const Uint32 start = SDL_GetTicks();
    for (int32_t frames = 0;; ++frames) {
        // With a limit of 5, frames 0 to 4 are drawn and the sixth pass sends Closed. If the
        // dialog is run again without having ended, the check above gives up on it.
        if (gFrameLimit > 0 && frames >= gFrameLimit) {
            gLimitReached = true;
            actions->push_back({DialogActionKind::Closed, 0, 0});
            return true;
        }
        frame(stack, actions);
        SDL_Event e;
        // The first frames settle the layout; after them the device waits for the user (or the timer).
        const Uint32 wait
            = timerMs > 0 ? std::min<Uint32>(kIdleWaitMs, static_cast<Uint32>(timerMs)) : kIdleWaitMs;
        // Frames 0 to 2 are drawn without waiting. From then on the wait is the shorter of 50 ms
        // and the timer period, so a 20 ms timer is not held up by an idle window.
        if (frames > 2 && SDL_WaitEventTimeout(&e, static_cast<int>(wait)))
            take_event(e, *stack.back(), actions);
        // Empties the queue before returning, so one call can hand back several actions in the
        // order they arose.
        while (SDL_PollEvent(&e))
            take_event(e, *stack.back(), actions);
        if (!actions->empty())
            return true;
        // Checked after the actions, so the timer fires only when the user did nothing. The start
        // time is taken anew in each call, and any other action restarts the period.
        if (timerMs > 0 && frames > 2 && SDL_GetTicks() - start >= static_cast<Uint32>(timerMs)) {
            actions->push_back({DialogActionKind::Timer, 0, 0});
            return true;
        }
    }
}

void sdl_close(PlatWindow, size_t depth)
{
    // Gives the next dialog, or the one below, a fresh frame limit.
    gLimitReached = false;
    // The host outlives nested dialogs and goes only with the last one.
    if (depth == 0)
        close_host();
}

} // namespace

const PlatformDialogs kSdlDialogs = {sdl_run, sdl_close};

void PLAT_SetDialogFrameLimit(int32_t frames)
{
    gFrameLimit = frames;
}

bool PLAT_LastDialogPixels(int32_t* width, int32_t* height, std::vector<uint32_t>* pixels)
{
    // Empty until a frame has been drawn under a frame limit; the outputs are then left untouched.
    // The copy stays available after the dialog and its window are closed.
    if (gLastPixels.empty())
        return false;
    *width = gLastWidth;
    *height = gLastHeight;
    *pixels = gLastPixels;
    return true;
}
