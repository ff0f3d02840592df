package com.velmor.parlon.client.portable.protocol;

import java.util.ArrayList;
import java.util.List;

/** A callback that overrides logDebug alone. */
class LogDebugOnly extends ProcessorCallback {
  final List<String> lines = new ArrayList<>();

  @Override
  public void logDebug(String tag, String text) {
    lines.add(tag);
  }
}
