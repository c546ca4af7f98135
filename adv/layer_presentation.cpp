/*
 * Hands the interpreter's request for a layer straight to NewAdvLayer.
 */
#include "adv/layer_presentation.h"

#include "adv/adv_layer.h"

AdvLayer* LayerPresentationFactory::CreateLayer(bool loopFlag, bool alphaMovie, const std::string& file) {
  return NewAdvLayer(loopFlag, alphaMovie, file);
}
