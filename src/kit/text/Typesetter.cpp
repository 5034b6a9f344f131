#include "kit/text/Typesetter.h"

namespace kit {

Typesetter::~Typesetter() = default;

Typesetter *Typesetter::sharedSystemTypesetter()
{
    static Typesetter *shared = new Typesetter;
    return shared;
}

void Typesetter::willSetLineFragmentRect(QRectF *, Range, QRectF *, qreal *) {}

} // namespace kit
