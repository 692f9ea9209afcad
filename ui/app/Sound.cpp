#include "app/Sound.h"

#ifdef BRIMWELL_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace brimwell::ui {

void PlaySoundFile(const QString& path)
{
#ifdef BRIMWELL_HAVE_CANBERRA
    // One context for the run: opening the sound service is slow.
    static ca_context* context = [] {
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Brimwell", nullptr);
        return c;
    }();
    if (context)
        ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.toLocal8Bit().constData(), nullptr);
#else
    (void)path;
#endif
}

}  // namespace brimwell::ui
