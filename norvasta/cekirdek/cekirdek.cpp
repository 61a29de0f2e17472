// Placeholder so the library exists before its first module.
namespace norvasta::cekirdek {}
