/*
 * Defines one unused int in an unnamed namespace and nothing else.
 */
namespace {
[[maybe_unused]] int placeholder;
}
