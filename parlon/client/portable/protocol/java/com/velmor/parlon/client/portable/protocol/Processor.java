package com.velmor.parlon.client.portable.protocol;

import com.google.protobuf.InvalidProtocolBufferException;
import com.google.protobuf.MessageLite;
import com.velmor.parlon.api.proto.ParlonConversation.ClientInteraction;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;
import parlon.api.ProtobufOuterClass.Protobuf;

/**
 * One conversation client of the engine: takes the server's deltas, the
 * user's interactions and the application's answers, and makes its requests
 * through the {@link ProcessorCallback} given with each call. Used from one
 * thread at a time.
 */
public class Processor {
  private transient long swigCPtr;
  protected transient boolean swigCMemOwn;

  protected Processor(long cPtr, boolean cMemoryOwn) {
    swigCMemOwn = cMemoryOwn;
    swigCPtr = cPtr;
  }

  /** The native object of {@code obj}; 0 for null or after {@link #delete}. */
  protected static long getCPtr(Processor obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  @SuppressWarnings({"deprecation", "removal"})
  protected void finalize() {
    delete();
  }

  /** Frees the native object (once); later calls through this proxy fail. */
  public synchronized void delete() {
    if (swigCPtr != 0) {
      if (swigCMemOwn) {
        swigCMemOwn = false;
        parlon_wrapperJNI.delete_Processor(swigCPtr);
      }
      swigCPtr = 0;
    }
  }

  public Processor() {
    this(parlon_wrapperJNI.new_Processor__SWIG_0(), true);
  }

  /** The same as {@link #Processor()}; {@code unused} must not be null. */
  public Processor(String unused) {
    this(parlon_wrapperJNI.new_Processor__SWIG_1(unused), true);
  }

  private static byte[] bytesOf(MessageLite message) {
    return message == null ? null : message.toByteArray();
  }

  /** A delta from the server. */
  public void processDeltaFromParlon(ConversationDelta delta, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_processDeltaFromParlon(
        swigCPtr, this, bytesOf(delta), ProcessorCallback.getCPtr(cb), cb);
  }

  /** A user interaction (a new conversation first when newConversation). */
  public void processInteractionFromUser(
      ClientInteraction interaction, boolean newConversation, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_0(swigCPtr, this,
        bytesOf(interaction), newConversation, ProcessorCallback.getCPtr(cb), cb);
  }

  /** The answer to client operation interactionId of conversation conversationKey. */
  public void processInteractionFromUser(String conversationKey, int interactionId,
      ClientInteraction interaction, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_1(swigCPtr, this,
        conversationKey, interactionId, bytesOf(interaction), ProcessorCallback.getCPtr(cb), cb);
  }

  /** Stores value as parameter name. */
  public void setParam(String name, Protobuf value) {
    parlon_wrapperJNI.Processor_setParam(swigCPtr, this, name, bytesOf(value));
  }

  /** Parameter name, or null when the conversation has none of that name. */
  public Protobuf getParam(String name) {
    byte[] bytes = parlon_wrapperJNI.Processor_getParam(swigCPtr, this, name);
    if (bytes == null) return null;
    try {
      return Protobuf.parseFrom(bytes);
    } catch (InvalidProtocolBufferException e) {
      throw new RuntimeException("Unable to parse parlon::api::Protobuf protocol message.", e);
    }
  }

  /** Takes the delta to send, with every parameter written into it. */
  public ConversationDelta getDeltaToSend() {
    byte[] bytes = parlon_wrapperJNI.Processor_getDeltaToSend(swigCPtr, this);
    try {
      return ConversationDelta.parseFrom(bytes);
    } catch (InvalidProtocolBufferException e) {
      throw new RuntimeException(
          "Unable to parse parlon::api::ConversationDelta protocol message.", e);
    }
  }

  /** Ends the current conversation. */
  public void cancelConversation(ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_cancelConversation(
        swigCPtr, this, ProcessorCallback.getCPtr(cb), cb);
  }

  /** The JavaScript libraries are loaded (error empty) or failed to load. */
  public void onInitializationDone(String error, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_onInitializationDone(
        swigCPtr, this, error, ProcessorCallback.getCPtr(cb), cb);
  }

  /** The outcome of JavaScript run executionId. */
  public void onJavascriptResult(
      String executionId, String result, String error, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_onJavascriptResult(
        swigCPtr, this, executionId, result, error, ProcessorCallback.getCPtr(cb), cb);
  }

  public void onReadContentDone(String key, byte[] data, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_onReadContentDone(
        swigCPtr, this, key, data, ProcessorCallback.getCPtr(cb), cb);
  }

  public void onWriteContentDone(String key, boolean success, ProcessorCallback cb) {
    parlon_wrapperJNI.Processor_onWriteContentDone(
        swigCPtr, this, key, success, ProcessorCallback.getCPtr(cb), cb);
  }
}
