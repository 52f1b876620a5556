#!/usr/bin/env bash
# Checks every include of the layered folders against the order in tools/layers:
#   - no file includes a header of a higher layer;
#   - a file that includes a header of another folder includes that folder's services.h (platform/ is
#     the exception: each device has its own header);
#   - only platform/ includes the outside libraries (SDL, OpenGL, OpenAL, FFmpeg, libjpeg, FCL).
# Prints every include that breaks a rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t layers < <(grep -E '^[a-z0-9]+$' tools/layers)
game_layers=()
for layer in "${layers[@]}"; do
    [ "$layer" != platform ] && game_layers+=("$layer")
done

status=0
if git grep -n -E '#\s*include\s*[<"](SDL2?/|SDL\.h|GL/|EGL/|epoxy/|glad/|AL/|libav|libsw|turbojpeg|jpeglib|fcl/)' \
    -- "${game_layers[@]}"; then
    echo "check_layers: game code includes an outside library's header; only platform/ may" >&2
    status=1
fi

git grep -n -E '^\s*#\s*include\s*"[a-z0-9_]+/' -- "${layers[@]}" | awk -v order="${layers[*]}" '
    BEGIN {
        n = split(order, names, " ")
        for (i = 1; i <= n; ++i)
            rank[names[i]] = i
    }
    {
        file = $0; sub(/:.*/, "", file)
        own = file; sub(/\/.*/, "", own)
        header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
        folder = header; sub(/\/.*/, "", folder)
        if (!(folder in rank))
            next
        if (rank[folder] > rank[own]) {
            printf "%s: %s is a higher layer than %s/\n", $0, folder, own
            bad = 1
        } else if (folder != own && folder != "platform" && header != folder "/services.h") {
            printf "%s: include %s/services.h, not a header inside %s/\n", $0, folder, folder
            bad = 1
        }
    }
    END { exit bad }
' || status=1

[ "$status" -eq 0 ] && echo "check_layers: every include keeps to the layers"
exit "$status"
