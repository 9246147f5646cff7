#include "document/document.h"

#include "base/platform.h"

void free_document(Document &document) {
    if (document.data != nullptr) {
        platform_release(document.long_lines);
        platform_release(document.marks);
        platform_release(document.data);
    }
    document = Document{};
}
