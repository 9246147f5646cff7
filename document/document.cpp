/*
 * Returns a document's blocks to its platform and empties it.
 */
#include "document/document.h"

#include "base/platform.h"

void free_document(Document &document) {
    if (document.data != nullptr) {
        document.platform->release(document.long_lines);
        document.platform->release(document.marks);
        document.platform->release(document.data);
    }
    // The reset would null the pointer that later loads allocate through.
    Platform *const platform = document.platform;
    document = Document{};
    document.platform = platform;
}
