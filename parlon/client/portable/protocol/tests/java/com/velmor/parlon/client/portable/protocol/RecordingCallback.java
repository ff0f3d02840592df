package com.velmor.parlon.client.portable.protocol;

import com.velmor.parlon.api.proto.ParlonClientOp.ClientOp;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;
import java.util.ArrayList;
import java.util.List;

/**
 * A callback that overrides every method and records each call as one line
 * ("name(arg, arg)"); client operations and sent deltas are kept whole too.
 */
class RecordingCallback extends ProcessorCallback {
  final List<String> events = new ArrayList<>();
  final List<ClientOp> clientOps = new ArrayList<>();
  final List<byte[]> clientOpData = new ArrayList<>();
  final List<ConversationDelta> sent = new ArrayList<>();
  final List<String> runIds = new ArrayList<>();
  boolean initialized = false;
  /** performClientOperation throws for its first this many calls. */
  int clientOpsToFail = 0;
  int disconnects = 0;
  /** Run inside each performClientOperation, after it is recorded. */
  Runnable onClientOp = null;

  /** The recorded lines whose method is {@code name}. */
  List<String> eventsOf(String name) {
    List<String> out = new ArrayList<>();
    for (String e : events) {
      if (e.startsWith(name + "(")) out.add(e);
    }
    return out;
  }

  /** The names of the methods called, in order, without repeats. */
  List<String> methodsCalled() {
    List<String> out = new ArrayList<>();
    for (String e : events) {
      String name = e.substring(0, e.indexOf('('));
      if (!out.contains(name)) out.add(name);
    }
    return out;
  }

  @Override
  public void performClientOperation(
      String conversationKey, int interactionId, ClientOp clientOp, byte[] data) {
    events.add("performClientOperation(" + conversationKey + ", " + interactionId + ", "
        + clientOp.getClientOpName() + ")");
    clientOps.add(clientOp);
    clientOpData.add(data);
    if (onClientOp != null) onClientOp.run();
    if (clientOpsToFail > 0) {
      clientOpsToFail--;
      throw new IllegalStateException("client op refused");
    }
  }

  @Override
  public void sendToParlonServer(ConversationDelta delta) {
    events.add("sendToParlonServer()");
    sent.add(delta);
  }

  @Override
  public void logError(String text) {
    events.add("logError(" + text + ")");
  }

  @Override
  public void logDebug(String tag, String text) {
    events.add("logDebug(" + tag + ", " + text + ")");
  }

  @Override
  public void onDeltaProcessed(String eventId) {
    events.add("onDeltaProcessed(" + eventId + ")");
  }

  @Override
  public void onDeltaReceived(String eventId) {
    events.add("onDeltaReceived(" + eventId + ")");
  }

  @Override
  public boolean isInitialized() {
    events.add("isInitialized()");
    return initialized;
  }

  @Override
  public void initialize(String script) {
    events.add("initialize(" + script + ")");
  }

  @Override
  public void run(String executionId, String script) {
    events.add("run(" + executionId + ")");
    runIds.add(executionId);
  }

  @Override
  public void tearDown() {
    events.add("tearDown()");
  }

  @Override
  public boolean hasContentStore() {
    events.add("hasContentStore()");
    return true;
  }

  @Override
  public void readContent(String key) {
    events.add("readContent(" + key + ")");
  }

  @Override
  public void writeContent(String key, byte[] data) {
    events.add("writeContent(" + key + ", " + (data == null ? "null" : data.length) + ")");
  }

  @Override
  protected void swigDirectorDisconnect() {
    disconnects++;
    super.swigDirectorDisconnect();
  }
}
