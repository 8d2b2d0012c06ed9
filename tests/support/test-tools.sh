# Sourced by the tests written in bash: require_tool NAME... fails the test (exit 1), naming the
# Debian package, when a tool listed in test-tools is missing, and refuses one not listed there.
tools_list=$(dirname "${BASH_SOURCE[0]}")/test-tools

require_tool() {
    local name kind listed package found
    for name in "$@"; do
        found=
        while read -r kind listed package; do
            [[ -z $kind || $kind == \#* || $listed != "$name" ]] && continue
            found=yes
            case $kind in
                program) command -v "$name" >/dev/null ;;
                *) [[ -r $name ]] ;;
            esac || {
                echo "FAIL: $name is not installed: scripts/bootstrap installs it (Debian package $package)" >&2
                exit 1
            }
        done <"$tools_list"
        [[ -n $found ]] || {
            echo "FAIL: $name is used by a test but not listed in $tools_list" >&2
            exit 1
        }
    done
}
