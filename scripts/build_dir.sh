# Sourced by the scripts from the project root. tarrow_project_path prints a
# folder given relative to the project root or absolute as an absolute path;
# tarrow_build_dir the build folder that BUILD_DIR names (build/release
# unless set).
tarrow_project_path() {
    case $1 in
        /*) printf '%s\n' "${1%/}" ;;
        *) printf '%s\n' "$PWD/${1%/}" ;;
    esac
}
tarrow_build_dir() { tarrow_project_path "${BUILD_DIR:-build/release}"; }
