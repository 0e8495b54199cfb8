# Sourced by the scripts from the project root. tarrow_project_path prints a
# folder given relative to the project root or absolute as its real path
# (links, "." and ".." resolved; it need not exist yet): one folder has one
# name however it was reached; "/" comes out empty. tarrow_build_dir the build
# folder that BUILD_DIR names (build/release unless set).
tarrow_project_path() {
    local p
    p=$(realpath -m -- "$1") || return 1
    printf '%s\n' "${p%/}"
}
tarrow_build_dir() { tarrow_project_path "${BUILD_DIR:-build/release}"; }
