# Sourced by scripts/run and scripts/wakeups from the project root: the build
# folder that BUILD_DIR names (build/release unless set), given relative to the
# project root or absolute, printed as an absolute path.
tarrow_build_dir() {
    local dir="${BUILD_DIR:-build/release}"
    case $dir in
        /*) printf '%s\n' "${dir%/}" ;;
        *) printf '%s\n' "$PWD/${dir%/}" ;;
    esac
}
