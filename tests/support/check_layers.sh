#!/bin/sh
# The layers include downwards only: the core (api, models, state, services) includes no view, and
# the views' kit (src/widgets) includes neither the pages (src/screens) nor the settings window
# (src/settings). A change to a page then never rebuilds kit code, and the core builds without
# Qt Widgets. Prints every include that runs upwards and fails when there is one.
set -eu
src="$1/src"
found=0
check() {
    dirs="$1"; pattern="$2"
    if hits=$(cd "$src" && grep -rnE "$pattern" $dirs); then
        echo "$hits"
        found=1
    fi
}
check "api models state services" '#include "(widgets|screens|settings|app)/|#include <Qt?Widgets|#include <Q(Widget|Label|Dialog|Application|PushButton|Menu)>'
check "widgets" '#include "(screens|settings|app)/'
if [ $found = 1 ]; then
    echo "These includes run up the layers (see the list above)." >&2
    exit 1
fi
echo "Layers: no include runs upwards."
