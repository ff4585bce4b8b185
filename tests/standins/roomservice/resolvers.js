'use strict';

const { errors, makeMember, MAX_MEMBERS, ServiceError } = require('./state.js');

const ROOM_FIELD = 'receiveRoomNotification';
const CLIENT_FIELD = 'receiveClientNotification';

// The answer object of every room-returning operation; the documents select from it.
function roomAnswer(room, withRemaining) {
    const answer = {
        about: {
            roomId: room.roomId,
            name: room.name,
            ownerUserId: room.ownerUserId,
            roomStatus: room.roomStatus,
            tags: room.tags,
            customTags: room.customTags,
            description: room.description,
            autoOffline: room.autoOffline,
            canRecord: room.canRecord,
            chatMode: room.chatMode,
            roomPublishType: room.roomPublishType,
            roomPurpose: room.roomPurpose,
            onlineDurationSecs: room.onlineDurationSecs,
        },
        joinedUser: {
            roomId: room.roomId,
            maxMemberCount: room.maxMemberCount,
            joinedClients: room.members.map((m) => ({
                clientId: m.clientId,
                optionalText: m.optionalText,
                roomEnterType: m.roomEnterType,
                isRecording: m.isRecording,
                user: { userId: m.userId, nickname: m.nickname },
            })),
        },
    };
    if (withRemaining) {
        const elapsed = Math.floor((Date.now() - room.onlineSinceMs) / 1000);
        answer.onlineRemainingSecs =
            room.roomStatus === 'online' ? Math.max(0, room.onlineDurationSecs - elapsed) : 0;
    }
    return answer;
}

const VOID = { void: null };

function checkMaxMembers(count) {
    if (!Number.isInteger(count) || count < 1 || count > MAX_MEMBERS) throw errors.exceededMaxMembers();
}

// Makes the root resolvers over one state. Each mutation publishes what it causes on the bus: one
// 'notify' event per recipient client, with the subscription field the recipient's document selects.
function makeRootValue(state, bus, options) {
    function notifyRoom(room, type, payload, recipients = room.members.map((m) => m.clientId)) {
        for (const clientId of recipients) {
            bus.emit('notify', {
                clientId,
                field: ROOM_FIELD,
                value: { roomId: room.roomId, clientId, type, payload },
            });
        }
    }
    function notifyClient(clientId, type, payload) {
        bus.emit('notify', { clientId, field: CLIENT_FIELD, value: { clientId, type, payload } });
    }
    // How tickets go out ("ticketOrder"): "one-at-a-time" holds a pair back until neither end has an open
    // ticket, since a client refuses a second one while one is pending; "all-at-once" issues every pair's
    // ticket as soon as it is asked for, as a service need not queue them, and never sends a cancelled
    // one again. In both, a pair asked for again while its ticket is open at both ends (the two members
    // asked at once) or while it still waits is answered by that ticket: the service decides a crossing.
    function requestTicket(roomId, clientIds, requestType) {
        const samePair = (pair) => pair.roomId === roomId && clientIds.every((id) => pair.clientIds.includes(id));
        if (state.pendingPairs.some(samePair) || state.hasOpenPairTicket(roomId, clientIds)) return;
        state.pendingPairs.push({ roomId, clientIds, requestType });
        pumpTickets();
    }
    function pumpTickets() {
        const waiting = state.pendingPairs;
        state.pendingPairs = [];
        const allAtOnce = options.ticketOrder === 'all-at-once';
        for (const pair of waiting) {
            const room = state.rooms.get(pair.roomId);
            if (!room || !pair.clientIds.every((id) => room.members.some((m) => m.clientId === id))) continue;
            if (!allAtOnce && pair.clientIds.some((id) => state.hasOpenTicket(id))) {
                state.pendingPairs.push(pair);
                continue;
            }
            issueTicket(pair.roomId, pair.clientIds, pair.requestType);
        }
    }
    function issueTicket(roomId, clientIds, requestType) {
        const ticketId = state.addTicket(roomId, clientIds, requestType);
        const timer = setTimeout(() => {
            const ticket = state.tickets.get(ticketId);
            if (ticket) ticket.timedOut = true;
            pumpTickets();
        }, options.ticketTimeoutMs ?? 30000);
        if (timer.unref) timer.unref();
        const payload = {
            __typename: 'ConnectionRequestPayload',
            roomId,
            connectionTicketId: ticketId,
            connectionServerType: options.ticketServerType,
            connectionParam: '',
            connectionServerURL: options.ticketServerUrl,
            connectionRequestType: requestType,
            clientIds,
        };
        for (const clientId of clientIds) notifyClient(clientId, 'connectionRequest', payload);
        return ticketId;
    }
    function member(room, clientId) {
        const found = room.members.find((m) => m.clientId === clientId);
        if (!found) throw errors.notEntered();
        return found;
    }
    function ownerOnly(room, account) {
        if (room.ownerUserId !== account.userId) throw errors.notOwner();
    }
    function updatePayload(room) {
        return {
            __typename: 'UpdateRoomPayload',
            name: room.name,
            maxMemberCount: room.maxMemberCount,
            roomPublishType: room.roomPublishType,
            roomStatus: room.roomStatus,
            description: room.description,
            tags: room.tags,
            customTags: room.customTags,
            canRecord: room.canRecord,
            chatMode: room.chatMode,
            autoOffline: room.autoOffline,
        };
    }
    function leave(room, leaving) {
        room.members = room.members.filter((m) => m !== leaving);
        for (const ticket of state.tickets.values()) {
            if (ticket.clientIds.includes(leaving.clientId) && !ticket.doneBy.includes(leaving.clientId)) {
                ticket.doneBy.push(leaving.clientId);
            }
        }
        notifyRoom(room, 'leaveUser', {
            __typename: 'LeaveUserPayload',
            userId: leaving.userId,
            clientId: leaving.clientId,
            nickname: leaving.nickname,
        });
    }

    // Removes every member silent for longer than `expiryMs`, with leaveUser to the others.
    function expireMembers(now, expiryMs) {
        for (const room of state.rooms.values()) {
            for (const m of [...room.members]) {
                if (now - m.lastKeepAliveMs > expiryMs) leave(room, m);
            }
        }
        pumpTickets();
    }

    const root = {
        getRoom: ({ roomId }) => {
            if (state.failingGetRoom.has(roomId)) throw errors.internalFailure();
            return roomAnswer(state.room(roomId), false);
        },

        createRoom: ({ input }, { account }) => {
            if (state.roomsOwnedBy(account.userId) >= account.roomCapacity) throw errors.exceedsMyRoomCapacity();
            checkMaxMembers(input.maxMemberCount ?? 6);
            const room = state.addRoom({ ...input, ownerUserId: account.userId, roomStatus: 'online' });
            return roomAnswer(room, false);
        },

        createLinkRoom: ({ input }, { account }) => {
            const ids = input.destinationRoomIds;
            if (!Array.isArray(ids) || ids.length !== 2) throw errors.badArgument('destinationRoomIdsNotTwo');
            const [own, invited] = ids.map((id) => state.room(id));
            ownerOnly(own, account);
            const link = state.addRoom({
                name: `${own.name}+${invited.name}`,
                ownerUserId: account.userId,
                roomPurpose: 'link',
                maxMemberCount: Math.min(MAX_MEMBERS, own.maxMemberCount + invited.maxMemberCount),
                linkedRoomIds: [own.roomId, invited.roomId],
            });
            for (const m of invited.members) {
                notifyClient(m.clientId, 'linkInvitation', {
                    __typename: 'LinkInvitationPayload',
                    roomId: invited.roomId,
                    targetRoomId: invited.roomId,
                    linkRoomId: link.roomId,
                    inviterRoomId: own.roomId,
                });
            }
            return roomAnswer(link, false);
        },

        deleteRoom: ({ input }, { account }) => {
            const room = state.room(input.roomId);
            ownerOnly(room, account);
            for (const m of room.members) {
                notifyClient(m.clientId, 'forceLeaveRoom', { __typename: 'ForceLeaveRoomPayload', roomId: room.roomId });
            }
            state.rooms.delete(room.roomId);
            return roomAnswer(room, false);
        },

        updateRoom: ({ input }, { account }) => {
            const room = state.room(input.roomId);
            ownerOnly(room, account);
            if (input.maxMemberCount !== undefined && input.maxMemberCount !== null) {
                checkMaxMembers(input.maxMemberCount);
                if (input.maxMemberCount < room.members.length) throw errors.exceededMaxMembers();
            }
            if (input.roomStatus !== undefined && input.roomStatus !== null) {
                if (input.roomStatus !== 'online' && input.roomStatus !== 'offline') {
                    throw errors.badArgument('invalidRoomStatus');
                }
                if (input.roomStatus === 'online' && room.roomStatus !== 'online') room.onlineSinceMs = Date.now();
                room.roomStatus = input.roomStatus;
            }
            for (const key of ['name', 'roomPublishType', 'description', 'tags', 'customTags', 'maxMemberCount',
                'onlineDurationSecs']) {
                if (input[key] !== undefined && input[key] !== null) room[key] = input[key];
            }
            if (input.password !== undefined) room.password = input.password;
            notifyRoom(room, 'updateRoom', updatePayload(room));
            return roomAnswer(room, false);
        },

        enterRoom: ({ input }, { account }) => {
            const room = state.room(input.roomId);
            const enterType = input.roomEnterType ?? 'normal';
            if (enterType !== 'normal' && enterType !== 'temporary') throw errors.badEnterType();
            if (room.blockedUserIds.has(account.userId)) throw errors.blockedByUser();
            if (room.roomStatus !== 'online') throw errors.roomIsOffline();
            if (room.password !== null && room.password !== '' && room.password !== (input.password ?? '')) {
                throw errors.passwordsDoNotMatch();
            }
            if (room.members.some((m) => m.clientId === input.clientId)) throw errors.alreadyEntered();
            if (room.members.length >= room.maxMemberCount) throw errors.roomIsFull();
            const others = room.members.map((m) => m.clientId);
            const entered = makeMember({
                clientId: input.clientId,
                userId: account.userId,
                nickname: account.nickname,
                optionalText: input.optionalText ?? '',
                roomEnterType: enterType,
            });
            room.members.push(entered);
            notifyRoom(room, 'enterUser', {
                __typename: 'EnterUserPayload',
                userId: entered.userId,
                clientId: entered.clientId,
                nickname: entered.nickname,
                optionalText: entered.optionalText,
            }, others);
            for (const other of others) requestTicket(room.roomId, [other, entered.clientId], 'sound');
            return roomAnswer(room, true);
        },

        leaveRoom: ({ input }) => {
            const room = state.room(input.roomId);
            leave(room, member(room, input.clientId));
            return roomAnswer(room, false);
        },

        sendChat: ({ input }) => {
            const room = state.room(input.roomId);
            const sender = member(room, input.clientId);
            notifyRoom(room, 'chat', {
                __typename: 'ChatPayload',
                userId: sender.userId,
                clientId: sender.clientId,
                message: input.message,
                timestamp: new Date().toISOString(),
            });
            return VOID;
        },

        updateKeepAlive: ({ input }) => {
            member(state.room(input.roomId), input.clientId).lastKeepAliveMs = Date.now();
            return VOID;
        },

        startRecording: ({ input }) => setRecording(input, true),
        stopRecording: ({ input }) => setRecording(input, false),

        sendClientInfo: ({ input }) => {
            const room = state.room(input.roomId);
            member(room, input.clientId);
            member(room, input.destinationClientId);
            notifyRoom(room, 'client', {
                __typename: 'RoomClientPayload',
                fromClientId: input.clientId,
                message: input.message,
            }, [input.destinationClientId]);
            return VOID;
        },

        forceLeaveRoom: ({ input }, { account }) => {
            const room = state.room(input.roomId);
            ownerOnly(room, account);
            const removed = member(room, input.clientId);
            notifyClient(removed.clientId, 'forceLeaveRoom', { __typename: 'ForceLeaveRoomPayload', roomId: room.roomId });
            leave(room, removed);
            return VOID;
        },

        createConnectionComplete: ({ input }) => ticketOutcome(input, 'completed'),
        failedConnectionTicket: ({ input }) => ticketOutcome(input, 'failed'),
        cancelConnectionComplete: ({ input }) => ticketOutcome(input, 'cancelled'),

        reconnectionTicket: ({ input }) => {
            const room = state.room(input.roomId);
            member(room, input.clientId);
            member(room, input.partnerClientId);
            requestTicket(room.roomId, [input.clientId, input.partnerClientId], input.connectionRequestType ?? 'sound');
            return VOID;
        },
    };
    Object.defineProperty(root, 'expireMembers', { value: expireMembers, enumerable: false });
    Object.defineProperty(root, 'removeMember', {
        value: (roomId, clientId) => {
            const room = state.room(roomId);
            const found = room.members.find((m) => m.clientId === clientId);
            if (!found) return false;
            leave(room, found);
            pumpTickets();
            return true;
        },
        enumerable: false,
    });
    return root;

    function setRecording(input, isRecording) {
        const room = state.room(input.roomId);
        const recording = member(room, input.clientId);
        recording.isRecording = isRecording;
        notifyRoom(room, 'recording', {
            __typename: 'RecordingPayload',
            userId: recording.userId,
            clientId: recording.clientId,
            isRecording,
        });
        return VOID;
    }

    function ticketOutcome(input, outcome) {
        const ticket = state.tickets.get(input.connectionTicketId);
        if (!ticket || ticket.roomId !== input.roomId || !ticket.clientIds.includes(input.clientId)) {
            throw new ServiceError('NotFoundError', 'notExistTicket');
        }
        ticket.state = outcome;
        ticket.reportedBy = input.clientId;
        if (!ticket.doneBy.includes(input.clientId)) ticket.doneBy.push(input.clientId);
        pumpTickets();
        return VOID;
    }
}

module.exports = { makeRootValue, roomAnswer, ROOM_FIELD, CLIENT_FIELD };
