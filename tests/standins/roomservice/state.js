'use strict';

const crypto = require('crypto');

// Limits of the local service; tests reach them through the control endpoint.
const MAX_MEMBERS = 10;
const DEFAULT_ROOM_CAPACITY = 5;

// An error the service reports in an HTTP 200 answer's "errors" array.
class ServiceError extends Error {
    constructor(errorType, message) {
        super(message);
        this.errorType = errorType;
    }
}

const errors = {
    notExistRoom: () => new ServiceError('NotFoundError', 'notExistRoom'),
    passwordsDoNotMatch: () => new ServiceError('ForbiddenError', 'passwordsDoNotMatch'),
    alreadyEntered: () => new ServiceError('ConflictError', 'alreadyEntered'),
    roomIsFull: () => new ServiceError('ConflictError', 'roomIsFull'),
    exceededMaxMembers: () => new ServiceError('TypeError', '人数が上限を超えています'),
    blockedByUser: () => new ServiceError('ForbiddenError', 'blockedByUser'),
    roomIsOffline: () => new ServiceError('ConflictError', 'roomIsOffline'),
    exceedsMyRoomCapacity: () => new ServiceError('ConflictError', 'exceedsMyRoomCapacity'),
    notOwner: () => new ServiceError('ForbiddenError', 'notRoomOwner'),
    notEntered: () => new ServiceError('NotFoundError', 'notEnteredRoom'),
    badEnterType: () => new ServiceError('TypeError', 'invalidRoomEnterType'),
    badArgument: (what) => new ServiceError('TypeError', what),
    internalFailure: () => new ServiceError('InternalFailure', 'internalFailure'),
};

const REQUEST_JOURNAL_LIMIT = 1000;

// In-memory state of the service: accounts by raw token, rooms with their members, tickets.
class State {
    constructor({ journalLimit = REQUEST_JOURNAL_LIMIT } = {}) {
        this.journalLimit = journalLimit; // how many of the latest requests the journal keeps
        this.tokens = new Map();  // raw token -> { userId, nickname, roomCapacity, revoked }
        this.rooms = new Map();   // roomId -> room
        this.tickets = new Map(); // ticketId -> { roomId, clientIds, requestType, state }
        this.requests = [];       // the latest GraphQL requests received, secrets masked
        this.droppedRequests = 0; // older requests let go to keep a long run's memory flat
        this.answers = new Map(); // operation name -> queued canned answers
        this.pendingPairs = [];   // { roomId, clientIds, requestType } waiting for both ends to be free
        this.failingGetRoom = new Set(); // room ids whose GetRoom fails (control)
    }

    // Tests read the journal over runs of a few hundred requests; an hour-long room sends tens of
    // thousands (a ten-member room about five a second, most of them SendClientInfo of about 1.6 kB),
    // and keeping them all would grow the service by megabytes. A ten-member room fills the journal
    // within its first four minutes, after which its memory stays flat.
    recordRequest(record) {
        this.requests.push(record);
        const excess = this.requests.length - this.journalLimit;
        if (excess > 0) {
            this.requests.splice(0, excess);
            this.droppedRequests += excess;
        }
    }

    addToken({ token, userId, nickname = '', roomCapacity = DEFAULT_ROOM_CAPACITY }) {
        if (typeof token !== 'string' || token === '' || typeof userId !== 'string' || userId === '') {
            throw new Error('addToken needs a token and a userId');
        }
        this.tokens.set(token, { userId, nickname, roomCapacity, revoked: false });
    }

    revokeToken(token) {
        const account = this.tokens.get(token);
        if (!account) return false;
        account.revoked = true;
        return true;
    }

    // The account of a valid raw token, else null (unknown or revoked).
    authorize(token) {
        const account = typeof token === 'string' ? this.tokens.get(token) : undefined;
        return account && !account.revoked ? account : null;
    }

    addRoom(spec) {
        const roomId = spec.roomId || crypto.randomUUID();
        if (this.rooms.has(roomId)) throw new Error(`room ${roomId} exists`);
        const room = {
            roomId,
            name: spec.name ?? '',
            ownerUserId: spec.ownerUserId ?? '',
            password: spec.password ?? null,
            maxMemberCount: spec.maxMemberCount ?? 6,
            roomPublishType: spec.roomPublishType ?? 'public',
            description: spec.description ?? null,
            tags: spec.tags ?? [],
            customTags: spec.customTags ?? [],
            canRecord: spec.canRecord ?? true,
            chatMode: spec.chatMode ?? 'anyone',
            autoOffline: spec.autoOffline ?? false,
            onlineDurationSecs: spec.onlineDurationSecs ?? 21600,
            roomStatus: spec.roomStatus ?? 'online',
            roomPurpose: spec.roomPurpose ?? 'normal',
            onlineSinceMs: Date.now(),
            blockedUserIds: new Set(spec.blockedUserIds ?? []),
            members: [],
            linkedRoomIds: spec.linkedRoomIds ?? [],
        };
        for (const member of spec.members ?? []) room.members.push(makeMember(member));
        this.rooms.set(roomId, room);
        return room;
    }

    room(roomId) {
        const room = this.rooms.get(roomId);
        if (!room) throw errors.notExistRoom();
        return room;
    }

    roomsOwnedBy(userId) {
        let count = 0;
        for (const room of this.rooms.values()) {
            if (room.ownerUserId === userId && room.roomPurpose !== 'link') count++;
        }
        return count;
    }

    addTicket(roomId, clientIds, requestType) {
        const ticketId = crypto.randomUUID();
        this.tickets.set(ticketId, {
            ticketId, roomId, clientIds, requestType, state: 'issued', doneBy: [], timedOut: false,
        });
        return ticketId;
    }

    // True while a ticket for the client is open: issued, not timed out, and not reported by it.
    hasOpenTicket(clientId) {
        for (const ticket of this.tickets.values()) {
            if (!ticket.timedOut && ticket.clientIds.includes(clientId) && !ticket.doneBy.includes(clientId)) {
                return true;
            }
        }
        return false;
    }

    // True while a ticket for exactly this pair is open at both ends: issued, not timed out, reported by
    // neither.
    hasOpenPairTicket(roomId, clientIds) {
        for (const ticket of this.tickets.values()) {
            if (!ticket.timedOut && ticket.roomId === roomId && ticket.doneBy.length === 0 &&
                clientIds.every((id) => ticket.clientIds.includes(id))) {
                return true;
            }
        }
        return false;
    }

    queueAnswer(operation, answer) {
        if (!this.answers.has(operation)) this.answers.set(operation, []);
        this.answers.get(operation).push(answer);
        return this.answers.get(operation).length;
    }

    takeAnswer(operation) {
        const queue = this.answers.get(operation);
        return queue && queue.length ? queue.shift() : null;
    }

    // A copy of a room safe to show: no password, sets as lists.
    snapshot(room) {
        return {
            ...room,
            password: room.password === null ? null : '********',
            blockedUserIds: [...room.blockedUserIds],
            members: room.members.map((m) => ({ ...m })),
        };
    }
}

function makeMember(spec) {
    return {
        clientId: spec.clientId,
        userId: spec.userId ?? '',
        nickname: spec.nickname ?? '',
        optionalText: spec.optionalText ?? '',
        roomEnterType: spec.roomEnterType ?? 'normal',
        isRecording: spec.isRecording ?? false,
        lastKeepAliveMs: Date.now(),
    };
}

module.exports = { State, REQUEST_JOURNAL_LIMIT, ServiceError, errors, makeMember, MAX_MEMBERS, DEFAULT_ROOM_CAPACITY };
