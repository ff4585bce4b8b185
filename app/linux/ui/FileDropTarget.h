#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO2 {

/**
 * A clear drop site for one file, meant as an overlay over a whole content (its owner adds the widget
 * and lets clicks pass through it): while droppable, the first address of a drop, when it names a local
 * file, becomes its path and is posted as "fileDropped"; anything else is refused. Hidden and without a
 * drop site while not droppable. Main thread only.
 */
class FileDropTarget final {
public:
    FileDropTarget();
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;
    FileDropTarget(FileDropTarget&&) = delete;
    FileDropTarget& operator=(FileDropTarget&&) = delete;

    GtkWidget* widget() const { return m_widget; }
    void setDroppable(bool droppable);
    bool isDroppable() const { return m_droppable; }

    /**
     * The addresses of a drop, in order: only the first counts; when it is a file address it becomes a
     * local path (blanks, "#" and other characters decoded) and "fileDropped" is posted with it. Anything
     * else (a web address, text, an address that is no file name) is refused. False when refused.
     */
    bool acceptDroppedUris(const std::vector<std::string>& uris);

private:
    static void onDragDataReceived(GtkWidget* widget, void* context, int x, int y, void* data, unsigned info,
                                   unsigned time, void* self);
    static int onDragDrop(GtkWidget* widget, void* context, int x, int y, unsigned time, void* self);

    GtkWidget* m_widget = nullptr;
    bool m_droppable = false;
};

}  // namespace VELTRANO2
